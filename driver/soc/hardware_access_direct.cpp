// The hardware primitives of the firmware image. Boot services run with
// physical memory identity-mapped, so an address is used as a pointer. The
// volatile accesses of the exact width keep the compiler from merging,
// splitting, repeating, dropping or reordering them; the port instructions
// carry a memory clobber so that no memory access moves across them.
#include "soc/hardware_access.h"

UINT8 ReadMmio8(UINTN Address) { return *(volatile const UINT8 *)Address; }

UINT16 ReadMmio16(UINTN Address) { return *(volatile const UINT16 *)Address; }

UINT32 ReadMmio32(UINTN Address) { return *(volatile const UINT32 *)Address; }

VOID WriteMmio32(UINTN Address, UINT32 Value) { *(volatile UINT32 *)Address = Value; }

UINT32 ReadPort32(UINT16 Port) {
  UINT32 Value;
  __asm__ __volatile__("inl %w1, %0" : "=a"(Value) : "Nd"(Port) : "memory");
  return Value;
}

VOID WritePort8(UINT16 Port, UINT8 Value) {
  __asm__ __volatile__("outb %b0, %w1" : : "a"(Value), "Nd"(Port) : "memory");
}
