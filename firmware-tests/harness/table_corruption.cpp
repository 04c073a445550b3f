/*
 * Inverts one byte of an installed ACPI table through a visitor callback, whose context carries
 * the request in and the Done result back out.
 */
#include "table_corruption.h"

#include "console.h"
#include "installed_tables.h"

namespace {

struct Target {
  UINT32 Signature;
  UINT32 Offset;
  bool Done;
};

void CorruptIfTarget(EFI_ACPI_DESCRIPTION_HEADER *Table, VOID *Context) {
  auto *Wanted = static_cast<Target *>(Context);
  // With a Length of 36 the last usable offset is 35. A table too short for the offset is passed
  // over, so a later one with the same signature can still match.
  if (Wanted->Done || Table->Signature != Wanted->Signature || Wanted->Offset >= Table->Length) {
    return;
  }
  UINT8 *Byte = reinterpret_cast<UINT8 *>(Table) + Wanted->Offset;
  const UINT8 Old = *Byte;
  *Byte = static_cast<UINT8>(~Old);
  Wanted->Done = true;
  ConsoleBeginLine("CORRUPTED");
  ConsoleSignature(Table->Signature);
  ConsoleHex(Wanted->Offset);
  ConsoleHex(Old);
  ConsoleHex(*Byte);
  ConsoleEndLine();
}

}  // namespace

void CorruptInstalledTable(EFI_SYSTEM_TABLE *SystemTable, UINT32 Signature, UINT32 Offset) {
  Target Wanted{Signature, Offset, false};
  VisitInstalledTables(SystemTable, CorruptIfTarget, &Wanted);
  if (!Wanted.Done) {
    ConsoleSetupError("corrupt_table", EFI_NOT_FOUND);
  }
}
