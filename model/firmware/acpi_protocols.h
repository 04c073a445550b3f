// The two ACPI installation interfaces of the firmware: the UEFI ACPI table
// protocol and the Framework ACPI support protocol. Both copy the table they
// are given, fill its checksum, and keep the installed bytes in order.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "uefi/acpi.h"

namespace model {

enum class AcpiInterface { TableProtocol, SupportProtocol };

struct InstalledTable {
  std::string signature;
  std::vector<std::uint8_t> bytes;  // as installed, checksum filled
  AcpiInterface via;
  UINTN key;
};

// The tables installed through either protocol, in installation order.
class AcpiTableStore {
 public:
  [[nodiscard]] const std::vector<InstalledTable> &tables() const { return tables_; }
  [[nodiscard]] const InstalledTable *find(const std::string &signature) const;
  // Makes the given protocol refuse every table of that signature with status.
  void refuse(AcpiInterface via, const std::string &signature, EFI_STATUS status) { refusals_[{via, signature}] = status; }

  EFI_STATUS install(AcpiInterface via, const void *table, UINTN size, bool fillChecksum, UINTN *key);
  EFI_STATUS remove(UINTN key);

 private:
  std::vector<InstalledTable> tables_;
  std::map<std::pair<AcpiInterface, std::string>, EFI_STATUS> refusals_;
  UINTN nextKey_ = 1;
};

std::string tableSignature(const void *table);
// The byte that makes the table's bytes sum to zero modulo 256.
std::uint8_t acpiChecksum(const std::vector<std::uint8_t> &table);

// Protocol instances whose function pointers reach an AcpiTableStore. The
// store used is the one of the platform whose firmware is active.
EFI_ACPI_TABLE_PROTOCOL makeAcpiTableProtocol();
EFI_ACPI_SUPPORT_PROTOCOL makeAcpiSupportProtocol();

}  // namespace model
