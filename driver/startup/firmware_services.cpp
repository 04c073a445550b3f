/*
 * Forwards the driver's firmware calls to the boot and runtime service tables and returns each
 * result unchanged. LibraryConstructor must have run first, because the table pointers are used
 * without a check.
 */
#include "startup/firmware_services.h"

#include "startup/module_globals.h"

EFI_STATUS LocateFirmwareProtocol(const EFI_GUID *Protocol, VOID **Interface) {
  return mBootServices->LocateProtocol(Protocol, nullptr, Interface);
}

EFI_STATUS ReadVariable(const CHAR16 *Name, const EFI_GUID *VendorGuid, UINTN *DataSize, VOID *Data) {
  return mRuntimeServices->GetVariable(Name, VendorGuid, nullptr, DataSize, Data);
}

EFI_STATUS WriteVariable(const CHAR16 *Name, const EFI_GUID *VendorGuid, UINTN DataSize, const VOID *Data) {
  return mRuntimeServices->SetVariable(Name, VendorGuid, PERSISTENT_VARIABLE_ATTRIBUTES, DataSize, Data);
}

// The returned level is what RestoreTaskPriority must be given.
EFI_TPL RaiseTaskPriority(EFI_TPL NewTpl) { return mBootServices->RaiseTPL(NewTpl); }

VOID RestoreTaskPriority(EFI_TPL OldTpl) { mBootServices->RestoreTPL(OldTpl); }
