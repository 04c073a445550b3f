#pragma once
#include "uefi/base_types.h"

// Copies Length bytes from Source to Destination, correct for overlapping
// regions: every destination byte ends up holding the value its source byte
// held before the copy began. Forward in eight-byte words and then bytes,
// unless the destination lies above the source inside it, then backward byte
// by byte. Returns Destination.
UINT8 *CopyBytes(UINT8 *Destination, const UINT8 *Source, UINTN Length);
