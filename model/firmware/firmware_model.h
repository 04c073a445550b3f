// The firmware side of the platform: an EFI system table, boot services and
// runtime services laid out as the UEFI standard lays them out, whose function
// pointers are model services. The driver calls them exactly as it calls real
// firmware. One FirmwareModel is active at a time: the one whose tables the
// driver was handed.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/core/clock.h"
#include "model/core/trace.h"
#include "model/firmware/acpi_protocols.h"
#include "model/firmware/firmware_arena.h"
#include "model/firmware/variable_store.h"
#include "uefi/system_table.h"

namespace model {

// A misuse of RaiseTPL/RestoreTPL that real firmware would not tolerate.
struct TplMisuse {
  std::string service;
  EFI_TPL current;
  EFI_TPL requested;
};

class FirmwareModel {
 public:
  // Every table the driver is handed lives in `arena`, which must outlive the model.
  FirmwareModel(FirmwareArena &arena, Clock &clock, Trace &trace);
  ~FirmwareModel();
  FirmwareModel(const FirmwareModel &) = delete;
  FirmwareModel &operator=(const FirmwareModel &) = delete;

  // The model that the service functions act on; aborts when none is active.
  static FirmwareModel &active();
  void makeActive();

  EFI_SYSTEM_TABLE *systemTable() { return systemTable_; }
  EFI_HANDLE imageHandle() { return imageHandleStorage_; }
  FirmwareArena &arena() { return arena_; }

  void installProtocol(const EFI_GUID &guid, void *interface) { protocols_[guidKey(guid)] = interface; }
  void uninstallProtocol(const EFI_GUID &guid) { protocols_.erase(guidKey(guid)); }
  // EFI_OUT_OF_RESOURCES when a new entry finds the table full.
  EFI_STATUS installConfigurationTable(const EFI_GUID &guid, void *table);

  VariableStore &variables() { return variables_; }
  AcpiTableStore &acpiTables() { return acpiTables_; }
  [[nodiscard]] EFI_TPL currentTpl() const { return tpl_; }
  [[nodiscard]] const std::vector<TplMisuse> &tplMisuses() const { return tplMisuses_; }
  // Calls that real firmware would answer but that this driver must not make
  // (a PublishTables, a GetVariable with Attributes, ...), in order.
  [[nodiscard]] const std::vector<std::string> &serviceMisuses() const { return serviceMisuses_; }
  void recordMisuse(std::string what) { serviceMisuses_.push_back(std::move(what)); }
  [[nodiscard]] const std::vector<EFI_RESET_TYPE> &resetRequests() const { return resetRequests_; }

  // Services ---------------------------------------------------------------
  EFI_STATUS locateProtocol(const EFI_GUID *protocol, void *registration, void **interface);
  EFI_TPL raiseTpl(EFI_TPL newTpl);
  void restoreTpl(EFI_TPL oldTpl);
  EFI_STATUS getVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes, UINTN *size, void *data);
  EFI_STATUS setVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes, UINTN size, const void *data);
  void resetSystem(EFI_RESET_TYPE type);

  void recordCall(std::string service, std::string subject, std::uint64_t size, EFI_STATUS status);
  // A GetVariable or SetVariable with what it moved: the bytes a successful
  // read returned or a write passed, and the attributes of a write.
  void recordVariableCall(std::string service, const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes,
                          std::uint64_t size, const void *data, std::size_t dataSize, EFI_STATUS status);
  // Called at every firmware call the driver makes, once it is recorded (a
  // judge's deadline, which may throw out of the call); none when empty.
  void setCallHook(std::function<void()> hook) { callHook_ = std::move(hook); }

  // Every host function the boot and runtime services tables hand out.
  [[nodiscard]] std::vector<const void *> serviceEntryPoints() const;

 private:
  static std::string guidKey(const EFI_GUID &guid);
  void refreshConfigurationTable();

  FirmwareArena &arena_;
  Clock &clock_;
  Trace &trace_;
  EFI_SYSTEM_TABLE *systemTable_;
  EFI_BOOT_SERVICES *bootServices_;
  EFI_RUNTIME_SERVICES *runtimeServices_;
  // The configuration table has room for a fixed number of entries; the
  // first `configurationEntries_` are in use.
  std::span<EFI_CONFIGURATION_TABLE> configurationTable_;
  std::size_t configurationEntries_ = 0;
  std::map<std::string, void *> protocols_;
  VariableStore variables_;
  AcpiTableStore acpiTables_;
  EFI_TPL tpl_ = TPL_APPLICATION;
  std::vector<TplMisuse> tplMisuses_;
  std::vector<std::string> serviceMisuses_;
  std::vector<EFI_RESET_TYPE> resetRequests_;
  std::uint64_t *imageHandleStorage_;
  std::function<void()> callHook_;
};

// Appends the function pointers of a table of them (a service table or a
// protocol interface), after its first `headerBytes`.
template <typename Table>
void appendEntryPoints(std::vector<const void *> &out, const Table &table, std::size_t headerBytes = 0) {
  static_assert(sizeof(Table) % sizeof(void *) == 0, "a table of function pointers");
  const auto *words = reinterpret_cast<const void *const *>(&table);
  for (std::size_t i = headerBytes / sizeof(void *); i < sizeof(Table) / sizeof(void *); i++)
    if (words[i] != nullptr) out.push_back(words[i]);
}

// The name of a protocol the driver knows, or its GUID in registry form.
std::string protocolName(const EFI_GUID &guid);

}  // namespace model
