/*
 * Expands pairs of zero and literal runs; Size is tested only between pairs, so it must match the
 * packed structure.
 */
#include "startup/zero_runs.h"

VOID UnpackZeroRuns(VOID *Destination, UINTN Size, const UINT8 *Packed) {
  UINT8 *Byte = static_cast<UINT8 *>(Destination);
  UINT8 *End = Byte + Size;
  while (Byte < End) {
    for (UINT8 Zeros = *Packed++; Zeros != 0; Zeros--) *Byte++ = 0;
    for (UINT8 Literals = *Packed++; Literals != 0; Literals--) *Byte++ = *Packed++;
  }
}
