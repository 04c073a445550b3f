// memcpy and memset, which the compiler calls for struct copies and
// zero-initialisation; nothing else provides them in a freestanding image.
// The volatile destination keeps the optimiser from turning the loops back
// into calls to the functions themselves.
#include "uefi/base_types.h"

extern "C" void *memcpy(void *Destination, const void *Source, UINTN Length) {
  volatile UINT8 *To = static_cast<volatile UINT8 *>(Destination);
  const UINT8 *From = static_cast<const UINT8 *>(Source);
  for (UINTN Index = 0; Index < Length; ++Index) {
    To[Index] = From[Index];
  }
  return Destination;
}

extern "C" void *memset(void *Destination, int Value, UINTN Length) {
  volatile UINT8 *To = static_cast<volatile UINT8 *>(Destination);
  for (UINTN Index = 0; Index < Length; ++Index) {
    To[Index] = static_cast<UINT8>(Value);
  }
  return Destination;
}
