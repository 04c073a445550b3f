// Counts the SetVariable calls made through the runtime-services table while
// the driver runs, by putting a wrapper in the table's SetVariable slot.
#pragma once
#include "uefi/system_table.h"

// Puts the wrapper in place and fixes up the table's CRC32. Returns the
// status of CalculateCrc32; on failure the table is left untouched.
EFI_STATUS StartCountingSetVariable(EFI_SYSTEM_TABLE *SystemTable);

// Puts the firmware's SetVariable and the table's original CRC32 back.
void StopCountingSetVariable(EFI_SYSTEM_TABLE *SystemTable);

// Reports "#H SET_VARIABLE <name> <guid> <attributes> <size> <status>" for each
// call counted (the first ones, as many as were recorded) and
// "#H SET_VARIABLE_CALLS <count>".
void ReportSetVariableCalls();
