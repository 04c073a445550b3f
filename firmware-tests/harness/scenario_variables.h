// The scenario's variables in the firmware's real variable store.
#pragma once
#include "scenario_config.h"
#include "uefi/system_table.h"

// Writes or deletes each variable as the scenario says, before the driver
// runs; "keep" leaves the stored value. A variable to be written is deleted
// first, so attributes left by an earlier boot cannot refuse the write.
// Reports "#H SETUP_ERROR <name> <status>" for a write that fails and returns
// false then; a delete of an absent variable is not an error.
bool ApplyScenarioVariables(EFI_RUNTIME_SERVICES *RuntimeServices, const Scenario &Setup);

// Reports every variable the scenario names, as it is now:
// "#H VARIABLE <name> <guid> <attributes> <size>" followed by its data lines, or "#H VARIABLE <name> <guid> ABSENT",
// or "#H VARIABLE <name> <guid> ERROR <status>" for any other failure.
void ReportScenarioVariables(EFI_RUNTIME_SERVICES *RuntimeServices, const Scenario &Setup);
