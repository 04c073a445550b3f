// The HOB list that the earlier boot phase would have left for the driver,
// built by the harness and put in place of the firmware's own list for the
// duration of the driver's run.
#pragma once
#include "scenario_config.h"
#include "uefi/system_table.h"

// Replaces the configuration-table entry with the HOB-list GUID: by a list
// built from the scenario (a hand-off information HOB, then the
// platform-information and persistent-RAM GUID HOBs the scenario asks for,
// then the end HOB), or, for a scenario without a HOB list, removes the
// entry. The firmware's own entry is remembered for RestoreHobList.
// Returns the status of InstallConfigurationTable; EFI_NOT_FOUND from a
// removal when the firmware had no entry counts as success.
EFI_STATUS InstallScenarioHobList(EFI_SYSTEM_TABLE *SystemTable, const Scenario &Setup);

// Puts the firmware's own HOB-list entry back (or removes ours when there was
// none). Returns the status of InstallConfigurationTable.
EFI_STATUS RestoreHobList(EFI_SYSTEM_TABLE *SystemTable);
