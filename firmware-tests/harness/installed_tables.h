// The ACPI tables as the firmware publishes them, reached the way an
// operating system reaches them: configuration table, RSDP, XSDT.
#pragma once
#include "uefi/acpi.h"
#include "uefi/system_table.h"

typedef void (*INSTALLED_TABLE_VISITOR)(EFI_ACPI_DESCRIPTION_HEADER *Table, VOID *Context);

// Calls Visit for every table the XSDT lists, in XSDT order. Returns nullptr,
// or what could not be found ("RSDP" or "XSDT"); nothing is visited then.
const char *VisitInstalledTables(EFI_SYSTEM_TABLE *SystemTable, INSTALLED_TABLE_VISITOR Visit, VOID *Context);
