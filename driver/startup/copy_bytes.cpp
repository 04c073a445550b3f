#include "startup/copy_bytes.h"

UINT8 *CopyBytes(UINT8 *Destination, const UINT8 *Source, UINTN Length) {
  const bool destinationAboveInsideSource =
      Source < Destination && Length != 0 && Destination <= Source + (Length - 1);

  if (!destinationAboveInsideSource) {
    UINTN Offset = 0;
    for (UINTN Word = 0; Word < Length / 8; Word++, Offset += 8) {
      // Each word is read whole before it is written, so a destination below
      // the source never overwrites bytes that are still to be read.
      UINT64 Value;
      __builtin_memcpy(&Value, Source + Offset, sizeof(Value));
      __builtin_memcpy(Destination + Offset, &Value, sizeof(Value));
    }
    for (; Offset < Length; Offset++) {
      Destination[Offset] = Source[Offset];
    }
  } else {
    for (UINTN Offset = Length; Offset-- > 0;) {
      Destination[Offset] = Source[Offset];
    }
  }
  return Destination;
}
