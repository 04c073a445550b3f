// The platform protocols that OVMF does not carry and the driver expects from
// other platform firmware: the Framework ACPI support protocol, an NVS area
// and a platform policy.
#pragma once
#include "scenario_config.h"
#include "uefi/system_table.h"

// Installs, each on a handle of its own, the protocols the scenario asks for.
// The ACPI support protocol hands every new table to the firmware's
// EFI_ACPI_TABLE_PROTOCOL, which must therefore be present.
// Returns EFI_SUCCESS, EFI_NOT_FOUND when the ACPI table protocol is missing,
// or the status of the failing InstallProtocolInterface.
EFI_STATUS InstallScenarioProtocols(EFI_BOOT_SERVICES *BootServices, const Scenario &Setup);

// Reports each SetAcpiTable call the support protocol received:
// "#H SUPPORT_CALL <signature> <checksum flag> <version> <status>".
void ReportSupportCalls();
