// The SoC's seven I2C controllers, functions 1 to 7 of PCI device 0:24; the
// driver numbers them as I2C buses 0 to 6. Bus b uses record b + 1.
#pragma once
#include "uefi/base_types.h"

typedef struct {
  UINT64 PciSegment;   // 0 in every record; not part of the configuration address
  UINT64 PciBus;
  UINT64 PciDevice;
  UINT64 PciFunction;
  UINT64 Bar0;         // base of the controller's register block; default, then as found
  UINT64 Bar1;
} IO_DEVICE_RECORD;
static_assert(sizeof(IO_DEVICE_RECORD) == 48);

// One record per function of device 0:24, record 0 (function 0) unused by any bus.
extern IO_DEVICE_RECORD mIoDevices[];
// Gives mIoDevices its defaults; the driver's start does it before any bus
// is used.
VOID LoadIoDeviceRecords(VOID);
// Offsets into the platform NVS area of the register bases of hidden
// controllers, indexed like mIoDevices.
extern const UINT16 mNvsBarOffsets[];

#define I2C_BUS_RECORD(Bus) ((UINTN)(Bus) + 1)

// Register block of I2C controller Bus (0 to 6, not checked) as it stands now:
// the NVS area's field when it holds a usable base (the record is not
// changed), else the record's Bar0 after refreshing Bar0 and Bar1 from the
// BARs of a visible controller whose memory decoding is on. 0 when the NVS
// area is not found. *Lost is set when, without an NVS base, the controller
// does not answer in configuration space, does not decode its window, or
// reports a BAR that cannot be a register block: it cannot be reached.
// A usable base is a 4 KiB-aligned memory block in the 32-bit MMIO range,
// outside the PCI configuration window; an NVS field holding anything else
// counts as empty.
UINTN GetI2cBase(UINT8 Bus, BOOLEAN *Lost);

// The configuration-space half of GetI2cBase: the record's Bar0 after
// refreshing it from the BARs of a visible controller whose decoding is on;
// *Lost as above when there is no such controller or its BAR0 is unusable.
UINTN GetI2cDecodedBase(UINT8 Bus, BOOLEAN *Lost);

// Makes controller Bus (0 to 6, not checked) usable and records its register
// base in mIoDevices.
//   EFI_SUCCESS    the record's Bar0 is the controller's register base: from
//                  its BARs, programmed from the record, or, for a hidden
//                  controller, from the NVS area (record unchanged without it).
//   EFI_NOT_READY  the controller is disabled in the power-management block,
//                  nothing touched; or a visible controller reports a BAR0
//                  that is no usable base (0, all ones, an I/O BAR, ...),
//                  which is neither recorded nor used for an access.
// A hidden controller's NVS field that is no usable base leaves Bar0 0.
EFI_STATUS EnableI2cController(UINT8 Bus);
