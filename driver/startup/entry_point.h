#pragma once
#include "uefi/system_table.h"

// The image's entry point: start-up, then the driver body. Returns exactly
// the status of PublishPlatformTables; nothing stays installed afterwards.
extern "C" EFI_STATUS EFIAPI DriverEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// Records the firmware's service pointers, finds the HOB list and the
// platform information, and has the PMIC operations table chosen. Reports
// nothing: the driver body runs on whatever it found.
VOID LibraryConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
