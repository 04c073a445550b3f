// Fixed addresses and ports of the SoC that the driver reaches.
#pragma once
#include "uefi/base_types.h"

// Base of the PCI Express configuration space; the only segment addressed.
#define PCIE_ECAM_BASE 0xE0000000ULL

// Sideband mailbox: registers of device 0:0.0 in configuration space.
#define SIDEBAND_CONTROL   0xE00000D0ULL  // opcode, port, register bits 7..0, byte enables
#define SIDEBAND_DATA      0xE00000D4ULL  // the register value
#define SIDEBAND_EXTENSION 0xE00000D8ULL  // register number bits 31..8

#define SIDEBAND_OPCODE_READ  6
#define SIDEBAND_OPCODE_WRITE 7
#define SIDEBAND_PORT_POWER_UNIT 4

// Device 0:31.0.
#define SOC_REVISION_ADDRESS 0xE00F8008ULL  // revision byte: bits 7..2 give the stepping

// ACPI power-management timer: 24-bit free-running count at 3.579545 MHz.
#define ACPI_PM_TIMER_PORT 0x408
// Platform reset control.
#define RESET_CONTROL_PORT 0xCF9
