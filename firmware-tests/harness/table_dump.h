// The report of the platform's four tables as the firmware holds them.
#pragma once
#include "uefi/system_table.h"

// Reports every XSDT entry whose signature is LPIT, BCFG, CSRT or PRAM:
// "#H TABLE <signature as hex bytes> <length>" followed by its data lines;
// "#H TABLE_ERROR <what>" when the RSDP or the XSDT cannot be found.
void ReportPlatformTables(EFI_SYSTEM_TABLE *SystemTable);
