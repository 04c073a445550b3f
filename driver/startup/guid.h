#pragma once
#include "uefi/base_types.h"

// TRUE when all 16 bytes of the two GUIDs are equal.
BOOLEAN CompareGuid(const EFI_GUID *A, const EFI_GUID *B);
