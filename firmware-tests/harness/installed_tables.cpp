/*
 * Walks from the configuration table through the RSDP to the XSDT and hands each non-null entry to
 * the visitor. Signatures, revision and minimum length are checked before the next pointer is
 * followed, but checksums are not.
 */
#include "installed_tables.h"

#include "same_guid.h"
#include "uefi_harness.h"

namespace {

const EFI_GUID ACPI_20_TABLE = EFI_ACPI_20_TABLE_GUID;

constexpr UINT32 XSDT_SIGNATURE = ACPI_SIGNATURE_32('X', 'S', 'D', 'T');

// A little-endian u64 at any alignment.
UINT64 ReadUnaligned64(const UINT8 *Bytes) {
  // Assembled bytewise because XSDT entries follow a 36-byte header and so need not be 8-byte
  // aligned.
  UINT64 Value = 0;
  for (UINTN Index = 0; Index < 8; ++Index) {
    Value |= static_cast<UINT64>(Bytes[Index]) << (8 * Index);
  }
  return Value;
}

}  // namespace

const char *VisitInstalledTables(EFI_SYSTEM_TABLE *SystemTable, INSTALLED_TABLE_VISITOR Visit, VOID *Context) {
  const EFI_ACPI_ROOT_SYSTEM_DESCRIPTION_POINTER *Rsdp = nullptr;
  for (UINTN Index = 0; Index < SystemTable->NumberOfTableEntries; ++Index) {
    if (SameGuid(SystemTable->ConfigurationTable[Index].VendorGuid, ACPI_20_TABLE)) {
      Rsdp = static_cast<const EFI_ACPI_ROOT_SYSTEM_DESCRIPTION_POINTER *>(
          SystemTable->ConfigurationTable[Index].VendorTable);
      break;
    }
  }
  // The XSDT address exists only from revision 2 on.
  if (Rsdp == nullptr || Rsdp->Signature != EFI_ACPI_RSDP_SIGNATURE || Rsdp->Revision < 2 ||
      Rsdp->XsdtAddress == 0) {
    return "RSDP";
  }
  const auto *Xsdt = reinterpret_cast<const EFI_ACPI_DESCRIPTION_HEADER *>(Rsdp->XsdtAddress);
  if (Xsdt->Signature != XSDT_SIGNATURE || Xsdt->Length < XSDT_ENTRIES_OFFSET) {
    return "XSDT";
  }
  const UINT8 *Entries = reinterpret_cast<const UINT8 *>(Xsdt) + XSDT_ENTRIES_OFFSET;
  // The division drops an incomplete trailing entry: 20 bytes after the header count as two
  // entries.
  const UINTN EntryCount = (Xsdt->Length - XSDT_ENTRIES_OFFSET) / sizeof(UINT64);
  for (UINTN Index = 0; Index < EntryCount; ++Index) {
    auto *Table = reinterpret_cast<EFI_ACPI_DESCRIPTION_HEADER *>(ReadUnaligned64(Entries + Index * sizeof(UINT64)));
    if (Table != nullptr) {
      Visit(Table, Context);
    }
  }
  return nullptr;
}
