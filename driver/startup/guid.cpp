/*
 * Compares two GUIDs byte by byte, stopping at the first difference; neither may be NULL.
 */
#include "startup/guid.h"

BOOLEAN CompareGuid(const EFI_GUID *A, const EFI_GUID *B) {
  const UINT8 *a = reinterpret_cast<const UINT8 *>(A);
  const UINT8 *b = reinterpret_cast<const UINT8 *>(B);
  for (UINTN i = 0; i < sizeof(EFI_GUID); i++) {
    if (a[i] != b[i]) return FALSE;
  }
  return TRUE;
}
