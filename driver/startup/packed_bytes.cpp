/*
 * Expands a token stream until Size bytes are written. Size is tested only between tokens, so it
 * must be the size that was packed.
 */
#include "startup/packed_bytes.h"

VOID UnpackBytes(VOID *Destination, UINTN Size, const UINT8 *Packed) {
  UINT8 *Byte = static_cast<UINT8 *>(Destination);
  UINT8 *End = Byte + Size;
  while (Byte < End) {
    const UINT8 Token = *Packed++;
    if (Token < PACKED_LITERALS) {
      for (UINTN Count = Token + 1U; Count != 0; Count--) *Byte++ = 0;
    } else if (Token < PACKED_COPY) {
      for (UINTN Count = Token - PACKED_LITERALS + 1U; Count != 0; Count--) *Byte++ = *Packed++;
    } else {
      const UINT8 *From = Byte - *Packed++;
      // Must run forward a byte at a time, as source and output may overlap: token 0x83 with
      // distance 1 repeats the last byte four times.
      for (UINTN Count = Token - PACKED_COPY + 1U; Count != 0; Count--) *Byte++ = *From++;
    }
  }
}
