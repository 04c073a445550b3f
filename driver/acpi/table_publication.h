#pragma once
#include "uefi/system_table.h"

// The driver body: reads "Setup", stamps the LPIT's OEM identification and
// hands the LPIT, BCFG, CSRT and PRAM to the firmware in that order, the LPIT
// and PRAM through the ACPI table protocol, the BCFG and CSRT through the ACPI
// support protocol. Works through the module globals; its arguments are unused.
// Returns the status of the PRAM's installation, or, when the ACPI table
// protocol cannot be located, that LocateProtocol failure.
EFI_STATUS PublishPlatformTables(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
