// Addresses in the memory-mapped PCI Express configuration space. The base is
// fixed on this SoC; nothing reads it from a firmware table.
#include "soc/hardware_access.h"
#include "soc/soc_registers.h"

UINTN PciConfigAddress(UINTN Bus, UINTN Device, UINTN Function, UINT32 Offset) {
  return PCIE_ECAM_BASE + (Bus << 20) + (Device << 15) + (Function << 12) + Offset;
}
