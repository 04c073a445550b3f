// The only way the driver reaches hardware. Each primitive performs exactly
// one access of its width, uncached and in program order; nothing merges,
// splits, repeats, drops or reorders them. The firmware image realises them
// with direct loads, stores and port instructions (hardware_access_direct.cpp);
// the host build links the platform model's realisation of the same functions.
#pragma once
#include "uefi/base_types.h"

UINT8  ReadMmio8(UINTN Address);
UINT16 ReadMmio16(UINTN Address);
UINT32 ReadMmio32(UINTN Address);
VOID   WriteMmio32(UINTN Address, UINT32 Value);
UINT32 ReadPort32(UINT16 Port);
VOID   WritePort8(UINT16 Port, UINT8 Value);

// Physical address of a PCI configuration register in the memory-mapped
// configuration space of segment 0. Computation only.
UINTN PciConfigAddress(UINTN Bus, UINTN Device, UINTN Function, UINT32 Offset);

// One message on the SoC's sideband bus: three accesses to the mailbox
// registers of device 0:0.0.
UINT32 SidebandRead(UINT8 Port, UINT32 Register);
VOID   SidebandWrite(UINT8 Port, UINT32 Register, UINT32 Value);
// A read of the register, then a write of (reading AND NOT Clear) OR Set.
VOID   SidebandUpdate(UINT8 Port, UINT32 Register, UINT32 Clear, UINT32 Set);
