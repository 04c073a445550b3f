// The operating system after the driver: a Linux kernel started through its
// EFI stub, from the harness's own volume, so that it finds the tables the
// driver published exactly as the firmware hands them over.
#pragma once
#include "uefi/system_table.h"

// Loads the kernel file KernelPath from Device and starts it with CommandLine
// as its load options (UCS-2, NUL-terminated: the stub's command line, which
// may name an initrd on the same volume as "initrd=\path").
// Reports "#H KERNEL_LOAD_STATUS <status>", then "#H KERNEL_START" just before
// StartImage; returns only when the kernel could not be started, after
// "#H KERNEL_EXIT <status>" if StartImage came back.
void StartLinux(EFI_HANDLE ImageHandle, EFI_BOOT_SERVICES *BootServices, EFI_HANDLE Device,
                const CHAR16 *KernelPath, CHAR16 *CommandLine);
