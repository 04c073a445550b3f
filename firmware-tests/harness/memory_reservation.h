// The persistent-RAM region as a real platform leaves it: memory that the
// earlier boot phase set aside, so that neither the firmware nor the
// operating system hands it out.
#pragma once
#include "uefi/system_table.h"

// Allocates Size bytes (rounded up to whole pages) at Base as
// EfiReservedMemoryType; the operating system then sees the range reserved in
// its memory map. Returns the status of AllocatePages (EFI_NOT_FOUND when the
// range is not free memory).
EFI_STATUS ReserveMemoryRange(EFI_BOOT_SERVICES *BootServices, UINT64 Base, UINT64 Size);
