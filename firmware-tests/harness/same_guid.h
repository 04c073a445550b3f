// GUID equality over all 16 bytes.
#pragma once
#include "uefi/base_types.h"

// EFI_GUID's members fill its 16 bytes without padding, so comparing bytes is the same as
// comparing members.
inline bool SameGuid(const EFI_GUID &Left, const EFI_GUID &Right) {
  const UINT8 *A = reinterpret_cast<const UINT8 *>(&Left);
  const UINT8 *B = reinterpret_cast<const UINT8 *>(&Right);
  for (UINTN Index = 0; Index < sizeof(EFI_GUID); ++Index) {
    if (A[Index] != B[Index]) {
      return false;
    }
  }
  return true;
}
