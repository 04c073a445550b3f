// The hardware primitives of the firmware image. Boot services run with
// physical memory identity-mapped, so an address is used as a pointer. The
// volatile accesses of the exact width keep the compiler from merging,
// splitting, repeating, dropping or reordering them; the port instructions
// carry a memory clobber so that no memory access moves across them.
#include "soc/hardware_access.h"

// Each primitive stays a function of its own under its own name, whatever
// the link-time optimiser sees across the image: the image runner finds the
// primitives in the map by name, and no other code touches hardware.
#define HARDWARE_PRIMITIVE __attribute__((noinline, used))

HARDWARE_PRIMITIVE UINT8 ReadMmio8(UINTN Address) { return *(volatile const UINT8 *)Address; }

HARDWARE_PRIMITIVE UINT16 ReadMmio16(UINTN Address) { return *(volatile const UINT16 *)Address; }

HARDWARE_PRIMITIVE UINT32 ReadMmio32(UINTN Address) { return *(volatile const UINT32 *)Address; }

HARDWARE_PRIMITIVE VOID WriteMmio32(UINTN Address, UINT32 Value) { *(volatile UINT32 *)Address = Value; }

HARDWARE_PRIMITIVE UINT32 ReadPort32(UINT16 Port) {
  UINT32 Value;
  __asm__ __volatile__("inl %w1, %0" : "=a"(Value) : "Nd"(Port) : "memory");
  return Value;
}

HARDWARE_PRIMITIVE VOID WritePort8(UINT16 Port, UINT8 Value) {
  __asm__ __volatile__("outb %b0, %w1" : : "a"(Value), "Nd"(Port) : "memory");
}
