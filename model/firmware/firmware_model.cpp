/*
 * Builds the EFI system, boot services and runtime services tables in the arena and answers calls
 * made through them. Service functions get no context argument, so they reach their state through
 * the one active model; a model must be made active before code calls through its tables.
 * Implemented services change state first, then record the call in the trace and run the call
 * hook, which may throw. The remaining services only record the call and return EFI_UNSUPPORTED.
 * Protocols are found by GUID text, and the used part of the configuration table is published
 * through the system table.
 */
#include "model/firmware/firmware_model.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "acpi/platform_variables.h"
#include "startup/platform_info.h"
#include "uefi/acpi.h"
#include "uefi/hob.h"
#include "uefi/platform_protocols.h"

namespace model {

namespace {

// Not owned. Set by makeActive and cleared by the destructor of the model it points at, so it does
// not outlast that model.
FirmwareModel *activeModel = nullptr;

// Makes a variable name printable for the trace. Each unit from 0x80 up becomes one '?', so
// different names can read the same there; the text must not serve as a lookup key. A null name
// gives "(null)", which lets refused calls be recorded too.
std::string utf8(const CHAR16 *name) {
  std::string out;
  if (name == nullptr) return "(null)";
  for (; *name; name++) out.push_back(*name < 0x80 ? static_cast<char>(*name) : '?');
  return out;
}

// ---- Services the driver uses ----
EFI_TPL EFIAPI serviceRaiseTpl(EFI_TPL newTpl) { return FirmwareModel::active().raiseTpl(newTpl); }
VOID EFIAPI serviceRestoreTpl(EFI_TPL oldTpl) { FirmwareModel::active().restoreTpl(oldTpl); }
EFI_STATUS EFIAPI serviceLocateProtocol(const EFI_GUID *protocol, VOID *registration, VOID **interface) {
  return FirmwareModel::active().locateProtocol(protocol, registration, interface);
}
EFI_STATUS EFIAPI serviceGetVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes, UINTN *size, VOID *data) {
  return FirmwareModel::active().getVariable(name, guid, attributes, size, data);
}
EFI_STATUS EFIAPI serviceSetVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes, UINTN size,
                              const VOID *data) {
  return FirmwareModel::active().setVariable(name, guid, attributes, size, data);
}
// The reset status and data are dropped; only the type reaches the model.
VOID EFIAPI serviceResetSystem(EFI_RESET_TYPE type, EFI_STATUS, UINTN, VOID *) { FirmwareModel::active().resetSystem(type); }
// memmove, because the UEFI CopyMem service allows source and destination to overlap. The trace
// gets the length but not the bytes.
VOID EFIAPI serviceCopyMem(VOID *destination, VOID *source, UINTN length) {
  std::memmove(destination, source, length);
  FirmwareModel::active().recordCall("CopyMem", "", length, EFI_SUCCESS);
}
// SetMem takes the size before the value, while memset takes the value first, so the two arguments
// swap places here.
VOID EFIAPI serviceSetMem(VOID *buffer, UINTN size, UINT8 value) {
  std::memset(buffer, value, size);
  FirmwareModel::active().recordCall("SetMem", "", size, EFI_SUCCESS);
}
// The recording is done here and not in the method, so tables that the host installs directly on
// the model leave no firmware call in the trace. The GUID is checked first because it is passed on
// by reference.
EFI_STATUS EFIAPI serviceInstallConfigurationTable(const EFI_GUID *guid, VOID *table) {
  if (guid == nullptr) return EFI_INVALID_PARAMETER;
  const EFI_STATUS status = FirmwareModel::active().installConfigurationTable(*guid, table);
  FirmwareModel::active().recordCall("InstallConfigurationTable", formatGuid(*guid), 0, status);
  return status;
}

// ---- Every other service: recorded and refused ----
#define UNSUPPORTED_SERVICE(Name, Params)                                     \
  EFI_STATUS EFIAPI unsupported##Name Params {                                \
    FirmwareModel::active().recordCall(#Name, "", 0, EFI_UNSUPPORTED);        \
    return EFI_UNSUPPORTED;                                                   \
  }
// Each line defines a function named unsupported plus the service name. Out parameters are left
// untouched, so a caller that ignores the status sees its own old values. The parameter list has
// to match the type of the table slot the function is put in, or the constructor does not compile.
UNSUPPORTED_SERVICE(AllocatePages, (EFI_ALLOCATE_TYPE, EFI_MEMORY_TYPE, UINTN, EFI_PHYSICAL_ADDRESS *))
UNSUPPORTED_SERVICE(FreePages, (EFI_PHYSICAL_ADDRESS, UINTN))
UNSUPPORTED_SERVICE(GetMemoryMap, (UINTN *, EFI_MEMORY_DESCRIPTOR *, UINTN *, UINTN *, UINT32 *))
UNSUPPORTED_SERVICE(AllocatePool, (EFI_MEMORY_TYPE, UINTN, VOID **))
UNSUPPORTED_SERVICE(FreePool, (VOID *))
UNSUPPORTED_SERVICE(CreateEvent, (UINT32, EFI_TPL, EFI_EVENT_NOTIFY, VOID *, EFI_EVENT *))
UNSUPPORTED_SERVICE(SetTimer, (EFI_EVENT, EFI_TIMER_DELAY, UINT64))
UNSUPPORTED_SERVICE(WaitForEvent, (UINTN, EFI_EVENT *, UINTN *))
UNSUPPORTED_SERVICE(SignalEvent, (EFI_EVENT))
UNSUPPORTED_SERVICE(CloseEvent, (EFI_EVENT))
UNSUPPORTED_SERVICE(CheckEvent, (EFI_EVENT))
UNSUPPORTED_SERVICE(InstallProtocolInterface, (EFI_HANDLE *, const EFI_GUID *, EFI_INTERFACE_TYPE, VOID *))
UNSUPPORTED_SERVICE(ReinstallProtocolInterface, (EFI_HANDLE, const EFI_GUID *, VOID *, VOID *))
UNSUPPORTED_SERVICE(UninstallProtocolInterface, (EFI_HANDLE, const EFI_GUID *, VOID *))
UNSUPPORTED_SERVICE(HandleProtocol, (EFI_HANDLE, const EFI_GUID *, VOID **))
UNSUPPORTED_SERVICE(RegisterProtocolNotify, (const EFI_GUID *, EFI_EVENT, VOID **))
UNSUPPORTED_SERVICE(LocateHandle, (EFI_LOCATE_SEARCH_TYPE, const EFI_GUID *, VOID *, UINTN *, EFI_HANDLE *))
UNSUPPORTED_SERVICE(LocateDevicePath, (const EFI_GUID *, EFI_DEVICE_PATH_PROTOCOL **, EFI_HANDLE *))
UNSUPPORTED_SERVICE(LoadImage, (BOOLEAN, EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL *, VOID *, UINTN, EFI_HANDLE *))
UNSUPPORTED_SERVICE(StartImage, (EFI_HANDLE, UINTN *, CHAR16 **))
UNSUPPORTED_SERVICE(Exit, (EFI_HANDLE, EFI_STATUS, UINTN, CHAR16 *))
UNSUPPORTED_SERVICE(UnloadImage, (EFI_HANDLE))
UNSUPPORTED_SERVICE(ExitBootServices, (EFI_HANDLE, UINTN))
UNSUPPORTED_SERVICE(GetNextMonotonicCount, (UINT64 *))
UNSUPPORTED_SERVICE(Stall, (UINTN))
UNSUPPORTED_SERVICE(SetWatchdogTimer, (UINTN, UINT64, UINTN, CHAR16 *))
UNSUPPORTED_SERVICE(ConnectController, (EFI_HANDLE, EFI_HANDLE *, EFI_DEVICE_PATH_PROTOCOL *, BOOLEAN))
UNSUPPORTED_SERVICE(DisconnectController, (EFI_HANDLE, EFI_HANDLE, EFI_HANDLE))
UNSUPPORTED_SERVICE(OpenProtocol, (EFI_HANDLE, const EFI_GUID *, VOID **, EFI_HANDLE, EFI_HANDLE, UINT32))
UNSUPPORTED_SERVICE(CloseProtocol, (EFI_HANDLE, const EFI_GUID *, EFI_HANDLE, EFI_HANDLE))
UNSUPPORTED_SERVICE(OpenProtocolInformation, (EFI_HANDLE, const EFI_GUID *, EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **, UINTN *))
UNSUPPORTED_SERVICE(ProtocolsPerHandle, (EFI_HANDLE, EFI_GUID ***, UINTN *))
UNSUPPORTED_SERVICE(LocateHandleBuffer, (EFI_LOCATE_SEARCH_TYPE, const EFI_GUID *, VOID *, UINTN *, EFI_HANDLE **))
UNSUPPORTED_SERVICE(InstallMultipleProtocolInterfaces, (EFI_HANDLE *, ...))
UNSUPPORTED_SERVICE(UninstallMultipleProtocolInterfaces, (EFI_HANDLE, ...))
UNSUPPORTED_SERVICE(CalculateCrc32, (VOID *, UINTN, UINT32 *))
UNSUPPORTED_SERVICE(CreateEventEx, (UINT32, EFI_TPL, EFI_EVENT_NOTIFY, const VOID *, const EFI_GUID *, EFI_EVENT *))
UNSUPPORTED_SERVICE(GetTime, (EFI_TIME *, EFI_TIME_CAPABILITIES *))
UNSUPPORTED_SERVICE(SetTime, (EFI_TIME *))
UNSUPPORTED_SERVICE(GetWakeupTime, (BOOLEAN *, BOOLEAN *, EFI_TIME *))
UNSUPPORTED_SERVICE(SetWakeupTime, (BOOLEAN, EFI_TIME *))
UNSUPPORTED_SERVICE(SetVirtualAddressMap, (UINTN, UINTN, UINT32, EFI_MEMORY_DESCRIPTOR *))
UNSUPPORTED_SERVICE(ConvertPointer, (UINTN, VOID **))
UNSUPPORTED_SERVICE(GetNextVariableName, (UINTN *, CHAR16 *, EFI_GUID *))
UNSUPPORTED_SERVICE(GetNextHighMonotonicCount, (UINT32 *))
UNSUPPORTED_SERVICE(UpdateCapsule, (EFI_CAPSULE_HEADER **, UINTN, EFI_PHYSICAL_ADDRESS))
UNSUPPORTED_SERVICE(QueryCapsuleCapabilities, (EFI_CAPSULE_HEADER **, UINTN, UINT64 *, EFI_RESET_TYPE *))
UNSUPPORTED_SERVICE(QueryVariableInfo, (UINT32, UINT64 *, UINT64 *, UINT64 *))
#undef UNSUPPORTED_SERVICE

EFI_TABLE_HEADER tableHeader(UINT64 signature, UINT32 size) { return {signature, (2U << 16) | 70U, size, 0, 0}; }

}  // namespace

// Room in the configuration table; real firmware has a dozen entries or so.
constexpr std::size_t kConfigurationTableCapacity = 32;

// Takes all table memory from the arena, which throws std::bad_alloc when it is full. The service
// tables are filled by position, so the functions must stay in the order of the struct's members;
// two services with the same signature could be swapped without a compile error. The nullptr after
// HandleProtocol is the slot that UEFI reserves. Construction does not make the model active.
FirmwareModel::FirmwareModel(FirmwareArena &arena, Clock &clock, Trace &trace)
    : arena_(arena),
      clock_(clock),
      trace_(trace),
      systemTable_(arena.make<EFI_SYSTEM_TABLE>()),
      bootServices_(arena.make<EFI_BOOT_SERVICES>()),
      runtimeServices_(arena.make<EFI_RUNTIME_SERVICES>()),
      configurationTable_(arena.makeArray<EFI_CONFIGURATION_TABLE>(kConfigurationTableCapacity)),
      imageHandleStorage_(arena.make<std::uint64_t>()) {
  *bootServices_ = EFI_BOOT_SERVICES{
      tableHeader(EFI_BOOT_SERVICES_SIGNATURE, sizeof(EFI_BOOT_SERVICES)),
      serviceRaiseTpl, serviceRestoreTpl, unsupportedAllocatePages, unsupportedFreePages, unsupportedGetMemoryMap,
      unsupportedAllocatePool, unsupportedFreePool, unsupportedCreateEvent, unsupportedSetTimer,
      unsupportedWaitForEvent, unsupportedSignalEvent, unsupportedCloseEvent, unsupportedCheckEvent,
      unsupportedInstallProtocolInterface, unsupportedReinstallProtocolInterface,
      unsupportedUninstallProtocolInterface, unsupportedHandleProtocol, nullptr, unsupportedRegisterProtocolNotify,
      unsupportedLocateHandle, unsupportedLocateDevicePath, serviceInstallConfigurationTable, unsupportedLoadImage,
      unsupportedStartImage, unsupportedExit, unsupportedUnloadImage, unsupportedExitBootServices,
      unsupportedGetNextMonotonicCount, unsupportedStall, unsupportedSetWatchdogTimer, unsupportedConnectController,
      unsupportedDisconnectController, unsupportedOpenProtocol, unsupportedCloseProtocol,
      unsupportedOpenProtocolInformation, unsupportedProtocolsPerHandle, unsupportedLocateHandleBuffer,
      serviceLocateProtocol, unsupportedInstallMultipleProtocolInterfaces, unsupportedUninstallMultipleProtocolInterfaces,
      unsupportedCalculateCrc32, serviceCopyMem, serviceSetMem, unsupportedCreateEventEx};
  *runtimeServices_ = EFI_RUNTIME_SERVICES{
      tableHeader(EFI_RUNTIME_SERVICES_SIGNATURE, sizeof(EFI_RUNTIME_SERVICES)),
      unsupportedGetTime, unsupportedSetTime, unsupportedGetWakeupTime, unsupportedSetWakeupTime,
      unsupportedSetVirtualAddressMap, unsupportedConvertPointer, serviceGetVariable, unsupportedGetNextVariableName,
      serviceSetVariable, unsupportedGetNextHighMonotonicCount, serviceResetSystem, unsupportedUpdateCapsule,
      unsupportedQueryCapsuleCapabilities, unsupportedQueryVariableInfo};
  // The revision in each header is 2 in the upper 16 bits and 70 in the lower, which is how UEFI
  // writes 2.70.
  systemTable_->Hdr = tableHeader(EFI_SYSTEM_TABLE_SIGNATURE, sizeof(EFI_SYSTEM_TABLE));
  systemTable_->BootServices = bootServices_;
  systemTable_->RuntimeServices = runtimeServices_;
  // Publishes the empty table: a count of zero and a null address.
  refreshConfigurationTable();
}

// Destroying a model that is not active leaves the active one in place. The tables themselves stay
// in the arena, which owns their memory.
FirmwareModel::~FirmwareModel() {
  if (activeModel == this) activeModel = nullptr;
}

// Aborts instead of throwing or returning a status: without a model there is no trace to record
// the stray call in and no state to answer from.
FirmwareModel &FirmwareModel::active() {
  if (activeModel == nullptr) {
    std::fputs("firmware service called with no active firmware model\n", stderr);
    std::abort();
  }
  return *activeModel;
}

// Replaces whichever model was active. That one keeps its state and can be made active again.
void FirmwareModel::makeActive() { activeModel = this; }

// Storing, finding and erasing all go through this text, so the protocol map needs no ordering of
// EFI_GUID itself.
std::string FirmwareModel::guidKey(const EFI_GUID &guid) { return formatGuid(guid); }

// Keeps at most one entry per GUID. A known GUID gets its pointer replaced, or its entry removed
// when the table is null; an unknown one is appended. The pointer is stored as given, so what it
// points at must stay valid while the entry exists.
EFI_STATUS FirmwareModel::installConfigurationTable(const EFI_GUID &guid, void *table) {
  // Only the entries in use are searched. Slots after them can still hold the remains of removed
  // entries.
  const auto used = configurationTable_.first(configurationEntries_);
  for (auto it = used.begin(); it != used.end(); ++it) {
    if (it->VendorGuid == guid) {
      if (table == nullptr) {
        // Moves the later entries down one place, so the used part stays free of gaps and in
        // order. With A, B, C in use, removing B copies C over it and the count drops from 3 to 2.
        std::copy(it + 1, used.end(), it);
        configurationEntries_--;
      } else {
        it->VendorTable = table;
      }
      // The driver reads the count and address from the system table, so a removal is invisible to
      // it until this runs.
      refreshConfigurationTable();
      return EFI_SUCCESS;
    }
  }
  if (table == nullptr) return EFI_NOT_FOUND;
  // Reached only for a new GUID, so replacing or removing an entry still works when all 32 slots
  // are taken.
  if (configurationEntries_ == configurationTable_.size()) return EFI_OUT_OF_RESOURCES;
  configurationTable_[configurationEntries_++] = {guid, table};
  refreshConfigurationTable();
  return EFI_SUCCESS;
}

// Must run after every change of the entry count. With no entries the address is null, so the
// unused array is not exposed.
void FirmwareModel::refreshConfigurationTable() {
  systemTable_->NumberOfTableEntries = configurationEntries_;
  systemTable_->ConfigurationTable = configurationEntries_ == 0 ? nullptr : configurationTable_.data();
}

// The hook runs last, so the call is already in the trace if the hook throws. Services therefore
// finish their own changes before calling this; anything they do afterwards may be skipped.
void FirmwareModel::recordCall(std::string service, std::string subject, std::uint64_t size, EFI_STATUS status) {
  trace_.record(clock_.now(), FirmwareCall{std::move(service), std::move(subject), size, status});
  if (callHook_) callHook_();
}

void FirmwareModel::recordVariableCall(std::string service, const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes,
                                       std::uint64_t size, const void *data, std::size_t dataSize, EFI_STATUS status) {
  // The size is the one reported for the call. It can differ from the number of bytes kept below,
  // which is zero for a failed read.
  FirmwareCall call{std::move(service), utf8(name), size, status};
  if (guid) call.guid = formatGuid(*guid);
  call.attributes = attributes;
  // The bytes are copied, since the buffer belongs to the caller and may change after the call. A
  // null pointer or a zero length leaves the recorded data empty.
  if (data && dataSize) {
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    call.data.assign(bytes, bytes + dataSize);
  }
  trace_.record(clock_.now(), std::move(call));
  if (callHook_) callHook_();
}

// Skips the header of each table, as its fields are not pointers: 24 bytes, or three 8-byte words
// on a 64-bit host. The reserved null slot is left out by appendEntryPoints.
std::vector<const void *> FirmwareModel::serviceEntryPoints() const {
  std::vector<const void *> out;
  appendEntryPoints(out, *bootServices_, sizeof(EFI_TABLE_HEADER));
  appendEntryPoints(out, *runtimeServices_, sizeof(EFI_TABLE_HEADER));
  return out;
}

// The registration argument is ignored. An unknown protocol sets the caller's pointer to null,
// while a null argument is refused before anything is written.
EFI_STATUS FirmwareModel::locateProtocol(const EFI_GUID *protocol, void *, void **interface) {
  EFI_STATUS status;
  if (protocol == nullptr || interface == nullptr) {
    status = EFI_INVALID_PARAMETER;
  } else if (auto it = protocols_.find(guidKey(*protocol)); it != protocols_.end()) {
    *interface = it->second;
    status = EFI_SUCCESS;
  } else {
    *interface = nullptr;
    status = EFI_NOT_FOUND;
  }
  // A null GUID has no name to look up, so it is recorded as "(null)".
  recordCall("LocateProtocol", protocol ? protocolName(*protocol) : "(null)", 0, status);
  return status;
}

// Notes a wrong request but still carries it out. At level 8, a raise to 4 adds a misuse with
// current 8 and requested 4, and the level becomes 4. Raising to the current level is accepted.
EFI_TPL FirmwareModel::raiseTpl(EFI_TPL newTpl) {
  const EFI_TPL previous = tpl_;
  if (newTpl < tpl_ || newTpl > TPL_HIGH_LEVEL) tplMisuses_.push_back({"RaiseTPL", tpl_, newTpl});
  tpl_ = newTpl;
  // The size field of the record carries the previous level here.
  recordCall("RaiseTPL", std::to_string(newTpl), previous, EFI_SUCCESS);
  return previous;
}

// Restoring to the current level or a lower one is accepted; a higher one is noted as a misuse and
// still takes effect.
void FirmwareModel::restoreTpl(EFI_TPL oldTpl) {
  if (oldTpl > tpl_) tplMisuses_.push_back({"RestoreTPL", tpl_, oldTpl});
  tpl_ = oldTpl;
  recordCall("RestoreTPL", std::to_string(oldTpl), 0, EFI_SUCCESS);
}

EFI_STATUS FirmwareModel::getVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes, UINTN *size,
                                      void *data) {
  // Read before the lookup, because GetVariable uses the same variable to hand back a length.
  const UINTN offered = size ? *size : 0;
  // The driver asks for data only; it has no use for the attributes.
  if (attributes != nullptr) recordMisuse("GetVariable with a non-NULL Attributes: " + utf8(name));
  // The null test must come first: building a u16string from a null name is undefined.
  EFI_STATUS status = (name == nullptr || guid == nullptr)
                          ? EFI_INVALID_PARAMETER
                          : variables_.get({std::u16string(name), *guid}, attributes, size, data);
  // A successful read is recorded with the length returned, any other with the buffer size the
  // caller offered. The data buffer is copied into the trace only on success, since otherwise it
  // holds nothing that was read.
  const std::uint64_t returned = status == EFI_SUCCESS ? *size : offered;
  recordVariableCall("GetVariable", name, guid, 0, returned, data, status == EFI_SUCCESS ? *size : 0, status);
  return status;
}

EFI_STATUS FirmwareModel::setVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes, UINTN size,
                                      const void *data) {
  EFI_STATUS status = (name == nullptr || guid == nullptr)
                          ? EFI_INVALID_PARAMETER
                          : variables_.set({std::u16string(name), *guid}, attributes, size, data);
  // The passed bytes and attributes are recorded whatever the status, so a refused write can still
  // be examined in the trace.
  recordVariableCall("SetVariable", name, guid, attributes, size, data, data ? size : 0, status);
  return status;
}

// Returns to the caller, unlike a real reset, unless the call hook throws. Code after the call
// keeps running, and each request is kept in order.
void FirmwareModel::resetSystem(EFI_RESET_TYPE type) {
  resetRequests_.push_back(type);
  recordCall("ResetSystem", std::to_string(static_cast<int>(type)), 0, EFI_SUCCESS);
}

std::string protocolName(const EFI_GUID &guid) {
  static const struct {
    EFI_GUID guid;
    const char *name;
  } known[] = {
      {EFI_ACPI_TABLE_PROTOCOL_GUID, "EFI_ACPI_TABLE_PROTOCOL"},
      {EFI_ACPI_SUPPORT_PROTOCOL_GUID, "EFI_ACPI_SUPPORT_PROTOCOL"},
      {NVS_AREA_PROTOCOL_GUID, "NVS_AREA_PROTOCOL"},
      {PLATFORM_POLICY_PROTOCOL_GUID, "PLATFORM_POLICY_PROTOCOL"},
  };
  for (const auto &k : known)
    if (k.guid == guid) return k.name;
  // A protocol outside the list stays identifiable by its GUID.
  return formatGuid(guid);
}

}  // namespace model
