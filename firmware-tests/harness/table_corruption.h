// A deliberately broken table, the control that shows the operating
// system's view of the tables is really checked.
#pragma once
#include "uefi/system_table.h"

// Inverts the byte at Offset of the first installed table with Signature (the
// header's little-endian UINT32). Reports "#H CORRUPTED <signature> <offset>
// <old> <new>"; "#H SETUP_ERROR corrupt_table <status>" when no such table
// holds that offset.
void CorruptInstalledTable(EFI_SYSTEM_TABLE *SystemTable, UINT32 Signature, UINT32 Offset);
