#include "i2c/i2c_controllers.h"

#include "soc/hardware_access.h"
#include "startup/copy_bytes.h"
#include "startup/firmware_services.h"
#include "startup/packed_bytes.h"
#include "uefi/platform_protocols.h"

#define I2C_PCI_DEVICE 24
#define I2C_RECORD_COUNT 8

// Register-block defaults: 0xFE900000 + 0x10000 x function, BAR1 0x8000 above.
#define I2C_DEFAULT_RECORD(Function) \
  { 0, 0, I2C_PCI_DEVICE, (Function), 0xFE900000ULL + 0x10000ULL * (Function), 0xFE908000ULL + 0x10000ULL * (Function) }

typedef struct {
  IO_DEVICE_RECORD Records[I2C_RECORD_COUNT];
} IO_DEVICE_TABLE;

static constexpr IO_DEVICE_TABLE mIoDevicesLoad = {{
  I2C_DEFAULT_RECORD(0), I2C_DEFAULT_RECORD(1), I2C_DEFAULT_RECORD(2), I2C_DEFAULT_RECORD(3),
  I2C_DEFAULT_RECORD(4), I2C_DEFAULT_RECORD(5), I2C_DEFAULT_RECORD(6), I2C_DEFAULT_RECORD(7),
}};
PACKED_LOAD_VALUE(mIoDevicesPacked, mIoDevicesLoad);

// Zero at load, filled from the packed defaults when the driver starts.
MODULE_DATA IO_DEVICE_RECORD mIoDevices[I2C_RECORD_COUNT];

VOID LoadIoDeviceRecords(VOID) {
  UnpackBytes(mIoDevices, sizeof mIoDevices, mIoDevicesPacked.Bytes);
}

const UINT16 mNvsBarOffsets[] = { 0x1E8, 0x1F8, 0x208, 0x218, 0x228, 0x238, 0x248, 0x258 };

static_assert(sizeof(mIoDevices) / sizeof(mIoDevices[0]) == sizeof(mNvsBarOffsets) / sizeof(mNvsBarOffsets[0]),
              "one NVS field per controller record");

static const EFI_GUID mNvsAreaProtocolGuid = NVS_AREA_PROTOCOL_GUID;

// Power-management block, its base in device 0:31.0.
#define PM_REG_BASE             0xE00F8044ULL
#define   PM_BASE_MASK            0xFFFFFE00
#define PM_REG_FUNCTION_DISABLE 0x34
#define   PM_I2C_DISABLED(Bus)    (1U << (25 + (Bus)))  // bits 25..31 for buses 0..6

// Configuration registers of the controller's function.
#define PCI_REG_ID      0x00
#define   PCI_ID_ABSENT   0xFFFFFFFF  // the function does not answer: hidden (any register reads so)
#define PCI_REG_COMMAND 0x04
#define   PCI_COMMAND_MEMORY_DECODE 0x2
#define   PCI_COMMAND_BUS_MASTER    0x4
#define PCI_REG_BAR0    0x10
#define PCI_REG_BAR1    0x14
#define   PCI_BAR_ADDRESS_MASK 0xFFFFF000

// Where a controller's register block can be: a 4 KiB-aligned memory block
// (which excludes an I/O BAR, bit 0, and a reading of all ones) inside the
// 32-bit MMIO range below 4 GiB, not in the memory below it that is RAM on
// this SoC, nor in the PCI configuration window. Any other base is no base.
#define I2C_BLOCK_ALIGNMENT_MASK 0xFFFULL
#define MMIO_RANGE_BASE          0x80000000ULL
#define MMIO_RANGE_LIMIT         0x100000000ULL  // exclusive
#define PCI_CONFIG_WINDOW_BASE   0xE0000000ULL
#define PCI_CONFIG_WINDOW_LIMIT  0xF0000000ULL   // exclusive

// Controller's private register: bits 0 and 1 set take it out of reset.
#define I2C_REG_RESET_CONTROL 0x804
#define   I2C_RESET_RELEASED    0x3

// The platform NVS area, or NULL when no such protocol is installed. A
// firmware that reports success with a NULL interface counts as not found.
static const UINT8 *LocateNvsArea(VOID) {
  NVS_AREA_PROTOCOL *Nvs = nullptr;
  if (EFI_ERROR(LocateFirmwareProtocol(&mNvsAreaProtocolGuid, (VOID **)&Nvs)) || Nvs == nullptr) {
    return nullptr;
  }
  return (const UINT8 *)Nvs->Area;
}

static UINT64 ReadNvsField(const UINT8 *Area, UINTN Offset, UINTN Size) {
  UINT64 Value = 0;
  CopyBytes((UINT8 *)&Value, Area + Offset, Size);
  return Value;
}

static BOOLEAN UsableBase(UINT64 Base) {
  if ((Base & I2C_BLOCK_ALIGNMENT_MASK) != 0) return FALSE;
  if (Base < MMIO_RANGE_BASE || Base >= MMIO_RANGE_LIMIT) return FALSE;
  return (Base < PCI_CONFIG_WINDOW_BASE || Base >= PCI_CONFIG_WINDOW_LIMIT) ? TRUE : FALSE;
}

// The controller's base in the NVS area; 0, as for an empty field, when it
// cannot be a register block. The field is read whole, so that a base above
// 4 GiB is rejected rather than cut to its lower half.
static UINT64 NvsBase(const UINT8 *Area, UINT8 Bus) {
  UINT64 Value = ReadNvsField(Area, mNvsBarOffsets[I2C_BUS_RECORD(Bus)], sizeof(UINT64));
  return UsableBase(Value) ? Value : 0;
}

static UINTN ConfigAddress(const IO_DEVICE_RECORD *Record, UINT32 Offset) {
  return PciConfigAddress(Record->PciBus, Record->PciDevice, Record->PciFunction, Offset);
}

// Reads the controller's two BARs and records them, when BAR0 can be a
// register block; FALSE, with the record left alone, when it cannot.
static BOOLEAN RecordDecodedBars(IO_DEVICE_RECORD *Record) {
  UINT32 Bar0 = ReadMmio32(ConfigAddress(Record, PCI_REG_BAR0));
  UINT32 Bar1 = ReadMmio32(ConfigAddress(Record, PCI_REG_BAR1));
  if (!UsableBase(Bar0)) return FALSE;
  Record->Bar0 = Bar0;
  Record->Bar1 = Bar1;
  return TRUE;
}

UINTN GetI2cBase(UINT8 Bus, BOOLEAN *Lost) {
  *Lost = FALSE;
  const UINT8 *Area = LocateNvsArea();
  if (Area == nullptr) {
    return 0;
  }
  UINT64 Nvs = NvsBase(Area, Bus);
  if (Nvs != 0) {
    return Nvs;
  }
  return GetI2cDecodedBase(Bus, Lost);
}

UINTN GetI2cDecodedBase(UINT8 Bus, BOOLEAN *Lost) {
  IO_DEVICE_RECORD *Record = &mIoDevices[I2C_BUS_RECORD(Bus)];
  // A controller that does not answer in configuration space, or no longer
  // decodes its window, has no register block the driver could reach there.
  *Lost = TRUE;
  if (ReadMmio32(ConfigAddress(Record, PCI_REG_ID)) == PCI_ID_ABSENT) {
    return Record->Bar0;
  }
  if ((ReadMmio32(ConfigAddress(Record, PCI_REG_COMMAND)) & PCI_COMMAND_MEMORY_DECODE) == 0) {
    return Record->Bar0;
  }
  if (!RecordDecodedBars(Record)) {
    return Record->Bar0;  // configuration space went away under the reads, or the BAR is bogus
  }
  *Lost = FALSE;
  return Record->Bar0;
}

EFI_STATUS EnableI2cController(UINT8 Bus) {
  UINT32 PmBase = ReadMmio32(PM_REG_BASE) & PM_BASE_MASK;
  if ((ReadMmio32((UINTN)PmBase + PM_REG_FUNCTION_DISABLE) & PM_I2C_DISABLED(Bus)) != 0) {
    return EFI_NOT_READY;
  }

  IO_DEVICE_RECORD *Record = &mIoDevices[I2C_BUS_RECORD(Bus)];
  if (ReadMmio32(ConfigAddress(Record, PCI_REG_ID)) == PCI_ID_ABSENT) {
    // Hidden: the firmware configured it and left its base in the NVS area.
    const UINT8 *Area = LocateNvsArea();
    if (Area != nullptr) {
      Record->Bar0 = NvsBase(Area, Bus);
    }
    return EFI_SUCCESS;
  }

  UINT32 Command = ReadMmio32(ConfigAddress(Record, PCI_REG_COMMAND));
  if ((Command & PCI_COMMAND_MEMORY_DECODE) != 0) {
    // A BAR that cannot be a register block (configuration space gone under
    // the reads, for one) is not recorded and nothing is written through it.
    if (!RecordDecodedBars(Record)) {
      return EFI_NOT_READY;
    }
  } else {
    WriteMmio32(ConfigAddress(Record, PCI_REG_BAR0), (UINT32)Record->Bar0 & PCI_BAR_ADDRESS_MASK);
    WriteMmio32(ConfigAddress(Record, PCI_REG_BAR1), (UINT32)Record->Bar1 & PCI_BAR_ADDRESS_MASK);
    Command = ReadMmio32(ConfigAddress(Record, PCI_REG_COMMAND));
    // All ones: configuration space went away under the programming, and
    // the command written now would not turn decoding on.
    if (Command == PCI_ID_ABSENT) {
      return EFI_NOT_READY;
    }
    WriteMmio32(ConfigAddress(Record, PCI_REG_COMMAND), Command | PCI_COMMAND_MEMORY_DECODE | PCI_COMMAND_BUS_MASTER);
  }

  // A record left without a base (a hidden controller's empty NVS field) has
  // no register block to take out of reset.
  if (Record->Bar0 == 0) {
    return EFI_NOT_READY;
  }
  WriteMmio32(Record->Bar0 + I2C_REG_RESET_CONTROL, I2C_RESET_RELEASED);
  return EFI_SUCCESS;
}
