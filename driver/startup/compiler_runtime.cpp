// What the compiler may call behind the code's back in a freestanding image:
// struct copies and zero-initialisation become memcpy and memset calls. The
// byte loops go through volatile pointers so that the optimiser cannot turn
// them back into calls to these same functions.
#include "uefi/base_types.h"

extern "C" void *memcpy(void *Destination, const void *Source, UINTN Length) {
  volatile UINT8 *d = static_cast<volatile UINT8 *>(Destination);
  const volatile UINT8 *s = static_cast<const volatile UINT8 *>(Source);
  for (UINTN i = 0; i < Length; i++) d[i] = s[i];
  return Destination;
}

extern "C" void *memset(void *Buffer, int Value, UINTN Length) {
  volatile UINT8 *b = static_cast<volatile UINT8 *>(Buffer);
  for (UINTN i = 0; i < Length; i++) b[i] = static_cast<UINT8>(Value);
  return Buffer;
}
