// The firmware calls the driver makes, through the service tables recorded
// by LibraryConstructor. Variables are always read with Attributes NULL and
// always written non-volatile with boot-service access.
#pragma once
#include "uefi/system_table.h"

#define PERSISTENT_VARIABLE_ATTRIBUTES (EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS)

// LocateProtocol with Registration NULL. *Interface is whatever the firmware
// stored (NULL on failure for a conforming firmware).
EFI_STATUS LocateFirmwareProtocol(const EFI_GUID *Protocol, VOID **Interface);

// GetVariable with Attributes NULL. On entry *DataSize is the buffer size; on
// EFI_SUCCESS it is the variable's size, on EFI_BUFFER_TOO_SMALL the size needed.
EFI_STATUS ReadVariable(const CHAR16 *Name, const EFI_GUID *VendorGuid, UINTN *DataSize, VOID *Data);

// SetVariable with PERSISTENT_VARIABLE_ATTRIBUTES.
EFI_STATUS WriteVariable(const CHAR16 *Name, const EFI_GUID *VendorGuid, UINTN DataSize, const VOID *Data);

// RaiseTPL and RestoreTPL.
EFI_TPL RaiseTaskPriority(EFI_TPL NewTpl);
VOID RestoreTaskPriority(EFI_TPL OldTpl);
