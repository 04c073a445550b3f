/*
 * Stands in for the firmware's two ACPI table interfaces, backed by one store. The protocol
 * functions have no state of their own: they find the active FirmwareModel, let its AcpiTableStore
 * install or remove, and record the call with its status, failures included. The store checks each
 * table, keeps its own copy and hands out a key, which is what removal later takes.
 */
#include "model/firmware/acpi_protocols.h"

#include <cstring>

#include "model/firmware/firmware_model.h"

namespace model {

// Takes exactly four bytes, as a signature has no terminator; the table must not be null.
std::string tableSignature(const void *table) { return std::string(static_cast<const char *>(table), 4); }

// Chooses the byte that makes the whole table sum to 0 modulo 256: if the other bytes sum to 0xF0,
// the result is 0x10, and a sum of 0 gives 0.
std::uint8_t acpiChecksum(const std::vector<std::uint8_t> &table) {
  std::uint8_t sum = 0;
  // Byte 9 is the checksum field itself, so whatever it held before must not count.
  for (std::size_t i = 0; i < table.size(); i++)
    if (i != 9) sum = static_cast<std::uint8_t>(sum + table[i]);
  return static_cast<std::uint8_t>(0x100 - sum);
}

const InstalledTable *AcpiTableStore::find(const std::string &signature) const {
  // With several tables of one signature, the earliest installed is found. The pointer leads into
  // the store, so do not keep it across an install or removal.
  for (const auto &t : tables_)
    if (t.signature == signature) return &t;
  return nullptr;
}

EFI_STATUS AcpiTableStore::install(AcpiInterface via, const void *table, UINTN size, bool fillChecksum, UINTN *key) {
  // The size check comes before any header field is read.
  if (table == nullptr || key == nullptr || size < sizeof(EFI_ACPI_DESCRIPTION_HEADER)) return EFI_INVALID_PARAMETER;
  const auto *header = static_cast<const EFI_ACPI_DESCRIPTION_HEADER *>(table);
  if (header->Length != size) return EFI_INVALID_PARAMETER;
  const std::string signature = tableSignature(table);
  // A configured refusal applies to one interface and signature, and only to a table that passed
  // the checks above. It uses up no key.
  if (auto refusal = refusals_.find({via, signature}); refusal != refusals_.end()) return refusal->second;
  const auto *bytes = static_cast<const std::uint8_t *>(table);
  // The bytes are copied, so the caller may reuse or free its buffer afterwards.
  InstalledTable installed{signature, std::vector<std::uint8_t>(bytes, bytes + size), via, nextKey_++};
  // Only the stored copy is changed; the caller's table keeps its old checksum byte.
  if (fillChecksum) installed.bytes[9] = acpiChecksum(installed.bytes);
  *key = installed.key;
  tables_.push_back(std::move(installed));
  return EFI_SUCCESS;
}

EFI_STATUS AcpiTableStore::remove(UINTN key) {
  for (auto it = tables_.begin(); it != tables_.end(); ++it) {
    if (it->key == key) {
      tables_.erase(it);
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

namespace {

constexpr EFI_ACPI_TABLE_VERSION kDriverTableVersions =
    EFI_ACPI_TABLE_VERSION_1_0B | EFI_ACPI_TABLE_VERSION_2_0 | EFI_ACPI_TABLE_VERSION_3_0;

EFI_STATUS EFIAPI installAcpiTable(EFI_ACPI_TABLE_PROTOCOL *, const VOID *table, UINTN size, UINTN *key) {
  FirmwareModel &fw = FirmwareModel::active();
  EFI_STATUS status = fw.acpiTables().install(AcpiInterface::TableProtocol, table, size, true, key);
  // A null table is refused by install() but still reaches this line, hence the check before
  // reading its signature.
  fw.recordCall("InstallAcpiTable", table ? tableSignature(table) : "(null)", size, status);
  return status;
}

EFI_STATUS EFIAPI uninstallAcpiTable(EFI_ACPI_TABLE_PROTOCOL *, UINTN key) {
  FirmwareModel &fw = FirmwareModel::active();
  EFI_STATUS status = fw.acpiTables().remove(key);
  fw.recordCall("UninstallAcpiTable", std::to_string(key), 0, status);
  return status;
}

EFI_STATUS EFIAPI getAcpiTable(EFI_ACPI_SUPPORT_PROTOCOL *, INTN, VOID **, EFI_ACPI_TABLE_VERSION *, UINTN *) {
  FirmwareModel::active().recordCall("GetAcpiTable", "", 0, EFI_UNSUPPORTED);
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI setAcpiTable(EFI_ACPI_SUPPORT_PROTOCOL *, VOID *table, BOOLEAN checksum,
                               EFI_ACPI_TABLE_VERSION version, UINTN *handle) {
  FirmwareModel &fw = FirmwareModel::active();
  EFI_STATUS status;
  std::string subject;
  // Tested first because the branches below dereference handle.
  if (handle == nullptr || version != kDriverTableVersions) {
    // The tables this driver installs are for ACPI 1.0b, 2.0 and 3.0 alike;
    // any other version mask installs them where the OS does not look.
    status = EFI_INVALID_PARAMETER;
    fw.recordMisuse("SetAcpiTable with version mask " + std::to_string(version));
  } else if (table == nullptr) {
    status = fw.acpiTables().remove(*handle);  // NULL table: remove the one Handle names
    subject = "remove " + std::to_string(*handle);
  } else if (*handle != 0) {
    status = EFI_UNSUPPORTED;  // replacing an installed table is not modelled
    subject = tableSignature(table);
  } else {
    const auto *header = static_cast<const EFI_ACPI_DESCRIPTION_HEADER *>(table);
    subject = tableSignature(table);
    // This interface passes no size, so the header's own Length serves as one; a Length shorter
    // than the header is still refused. On success the new key lands in the caller's handle.
    status = fw.acpiTables().install(AcpiInterface::SupportProtocol, table, header->Length, checksum != FALSE, handle);
  }
  // A removal has no table to measure and is recorded with size 0.
  fw.recordCall("SetAcpiTable", subject, table ? static_cast<const EFI_ACPI_DESCRIPTION_HEADER *>(table)->Length : 0,
                status);
  return status;
}

// Publishing is the firmware's own step once every driver has added its
// tables; a driver that publishes early freezes an incomplete set.
EFI_STATUS EFIAPI publishTables(EFI_ACPI_SUPPORT_PROTOCOL *, EFI_ACPI_TABLE_VERSION) {
  // Recorded as misuse, yet the call succeeds, so the driver's run continues as usual.
  FirmwareModel::active().recordMisuse("PublishTables called by the driver");
  FirmwareModel::active().recordCall("PublishTables", "", 0, EFI_SUCCESS);
  return EFI_SUCCESS;
}

}  // namespace

EFI_ACPI_TABLE_PROTOCOL makeAcpiTableProtocol() { return {installAcpiTable, uninstallAcpiTable}; }
EFI_ACPI_SUPPORT_PROTOCOL makeAcpiSupportProtocol() { return {getAcpiTable, setAcpiTable, publishTables}; }

}  // namespace model
