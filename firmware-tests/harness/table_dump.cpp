/*
 * Prints the installed ACPI tables whose signature is in a fixed list, filtering inside the
 * visitor callback, and prints an error line when the walk returns a text.
 */
#include "table_dump.h"

#include "console.h"
#include "installed_tables.h"

namespace {

constexpr UINT32 REPORTED_SIGNATURES[] = {
    ACPI_SIGNATURE_32('L', 'P', 'I', 'T'),
    ACPI_SIGNATURE_32('B', 'C', 'F', 'G'),
    ACPI_SIGNATURE_32('C', 'S', 'R', 'T'),
    ACPI_SIGNATURE_32('P', 'R', 'A', 'M'),
};

bool IsReported(UINT32 Signature) {
  for (UINT32 Wanted : REPORTED_SIGNATURES) {
    if (Signature == Wanted) {
      return true;
    }
  }
  return false;
}

void ReportTable(EFI_ACPI_DESCRIPTION_HEADER *Table, VOID *) {
  // No count is kept here: two tables with the same listed signature give two reports, and a
  // listed signature that is never visited gives no line.
  if (!IsReported(Table->Signature)) {
    return;
  }
  const UINT8 *Bytes = reinterpret_cast<const UINT8 *>(Table);
  ConsoleBeginLine("TABLE");
  ConsoleSignature(Table->Signature);
  ConsoleHex(Table->Length);
  ConsoleEndLine();
  ConsoleDump(Bytes, Table->Length);
}

}  // namespace

void ReportPlatformTables(EFI_SYSTEM_TABLE *SystemTable) {
  const char *Missing = VisitInstalledTables(SystemTable, ReportTable, nullptr);
  if (Missing != nullptr) {
    ConsoleBeginLine("TABLE_ERROR");
    ConsoleText(Missing);
    ConsoleEndLine();
  }
}
