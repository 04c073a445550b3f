// Variant 0: the PMIC answers on bus 6 at 0x6E (most registers) and at 0x5E
// (protected and revision-specific registers). Every access is one single-byte
// register transaction; the PMIC bus semaphore is handled by each transaction.
#include "pmic/variant0.h"

#include "i2c/i2c_register_access.h"
#include "pmic/pmic_ops_storage.h"
#include "soc/hardware_access.h"
#include "soc/micro_delay.h"
#include "soc/pmic_bus_semaphore.h"
#include "soc/soc_registers.h"
#include "startup/firmware_services.h"
#include "uefi/platform_protocols.h"

#define VARIANT0_PRIMARY_ADDRESS   0x6E
#define VARIANT0_SECONDARY_ADDRESS 0x5E
#define VARIANT0_FAILED_READ       0xFF

// Primary registers.
#define PMIC_REG_DEVICE_ID_A      0x00
#define PMIC_REG_DEVICE_ID_B      0x01
#define PMIC_REG_POWER_STATUS     0x1E
#define   POWER_STATUS_VBUS         0x01
#define   POWER_STATUS_DC_IN        0x02
#define   POWER_STATUS_BATTERY      0x04
#define PMIC_REG_EVENT_HIGH       0x20
#define PMIC_REG_EVENT_LOW        0x21
#define PMIC_REG_EVENTS_A         0x22
#define   EVENTS_CLEAR_ALL          0xFF  // write 1 to clear
#define PMIC_REG_CONTROL          0x26
#define   CONTROL_MASKED_BITS       0x0F  // cleared by SaveAndMaskControl
#define PMIC_REG_STATE_A          0x27
#define PMIC_REG_STATE_B          0x28
#define   STATE_BIT                 0x10  // clear: the queried condition holds
#define PMIC_REG_STATUS_BITS4_0   0x35
#define PMIC_REG_STATUS_BITS4_1   0x38
#define PMIC_REG_STATUS_BITS4_2   0x39
#define PMIC_REG_STATUS_BITS4_3   0x45
#define PMIC_REG_STATUS_BITS2_0   0x49
#define PMIC_REG_STATUS_BITS2_1   0x4A
#define PMIC_REG_OUTPUT_CONTROL   0x61
#define   OUTPUT_ON                 0x03  // enable 1: both bits set
#define   OUTPUT_OFF_KEEP           0xFE  // otherwise: bit 0 cleared ...
#define   OUTPUT_OFF_SET            0x02  // ... and bit 1 set
#define PMIC_REG_ADC_CONTROL      0x72
#define   ADC_START_VOLTAGE         0x01  // set to start, reads 0 when done
#define   ADC_START_BATTERY_ID      0x02
#define PMIC_REG_VOLTAGE_HIGH     0x80  // bits 1..0: result bits 9..8
#define PMIC_REG_VOLTAGE_LOW      0x81
#define PMIC_REG_BATTERY_ID_HIGH  0x82
#define PMIC_REG_BATTERY_ID_LOW   0x83
#define PMIC_REG_REVISION_FIXUP   0xF5
#define   REVISION_FIXUP_VALUE      0x50

// Secondary registers.
#define PMIC_SREG_PROTECTED_LOCK  0x09  // key register of 0x20..0x22
#define PMIC_SREG_PROTECTED_0     0x20
#define PMIC_SREG_PROTECTED_1     0x21
#define PMIC_SREG_PROTECTED_2     0x22
#define PMIC_SREG_REVISION_LOCK   0xFC  // key register of primary 0xF5

#define DEVICE_ID_REVISION_A0     0x00
#define DEVICE_ID_REVISION_A1     0x2B
#define DEVICE_ID_REVISION_B      0x1F

// Every write of a protected sequence, key bytes included, is given this long
// to take effect before the next one.
#define PROTECTED_WRITE_SETTLE_US 50

// A conversion completes in well under a millisecond; 1000 polls of one bus
// transaction each (about 0.1 ms apiece at 400 kHz) leave ample margin. The
// wait is bounded in time as well: a failing bus can make each poll cost a
// whole transaction's time-outs, and 500 ms is five times what the 1000 polls
// take on a healthy bus, so it only ever cuts such a wait short.
#define ADC_CONVERSION_POLLS      1000
#define ADC_CONVERSION_BUDGET_US  500000
// Returned when a conversion never completes: no 10-bit reading looks like it.
#define ADC_NO_RESULT             0xFFFF

#define VARIANT0_POWER_UNIT_DEFAULT 0x000F5A00

// Key bytes of the PMIC's write protection: a window opens after the whole
// unlock sequence has been written to the lock register, and the re-lock
// bytes written to the same register close it again.
typedef struct {
  UINT8 Register;
  UINT8 UnlockCount;
  UINT8 Unlock[4];
  UINT8 RelockCount;
  UINT8 Relock[3];
} PMIC_PROTECTION_KEY;

static const PMIC_PROTECTION_KEY mVariant0ProtectedSettingsKey = {
    PMIC_SREG_PROTECTED_LOCK, 4, {0x5A, 0xA5, 0x3C, 0xC3}, 1, {0x00}};
static const PMIC_PROTECTION_KEY mVariant0RevisionFixupKey = {
    PMIC_SREG_REVISION_LOCK, 3, {0x96, 0x69, 0x1E}, 3, {0x00, 0x00, 0x00}};

// One PMIC GPIO pin: two control registers and the values they receive.
typedef struct {
  const CHAR8 *Name;
  UINT8 RegisterA;
  UINT8 RegisterB;
  UINT8 UnusedAttributes[2];  // further pin attributes that no operation reads
  UINT8 UnusedFlag;
  UINT8 ValueA;               // bits 6..0 used; bit 7 of the register is kept
  UINT8 ValueB;               // bits 4..0 used; bits 7..5 of the register are kept
} PMIC_GPIO_SETTING;

static const PMIC_GPIO_SETTING mVariant0GpioSettings[] = {
    {"GPIO0P0", 0x2B, 0x33, {0, 0}, 1, 0x1E, 0x0E},
    {"GPIO0P1", 0x2C, 0x34, {0, 0}, 1, 0x1E, 0x0E},
    {"GPIO1P0", 0x3B, 0x43, {0, 0}, 1, 0x5E, 0x0E},
};
#define GPIO_VALUE_A_BITS 0x7F
#define GPIO_VALUE_B_BITS 0x1F

// ---- Register access ----

static UINT8 ReadAt(UINT8 Address, UINT8 Register) {
  UINT8 Byte = 0;
  EFI_STATUS Status = I2cReadRegister(PMIC_I2C_BUS, Address, Register, 1, &Byte);
  return Status == EFI_SUCCESS ? Byte : (UINT8)VARIANT0_FAILED_READ;
}

static EFI_STATUS WriteAt(UINT8 Address, UINT8 Register, UINT8 Value) {
  return I2cWriteRegister(PMIC_I2C_BUS, Address, Register, 1, &Value);
}

// Reads a primary register; 0xFF when the transaction failed.
static UINT8 ReadRegister(UINT8 Register) { return ReadAt(VARIANT0_PRIMARY_ADDRESS, Register); }
// Writes a primary register; returns the transaction's status.
static EFI_STATUS WriteRegister(UINT8 Register, UINT8 Value) { return WriteAt(VARIANT0_PRIMARY_ADDRESS, Register, Value); }
static UINT8 ReadSecondaryRegister(UINT8 Register) { return ReadAt(VARIANT0_SECONDARY_ADDRESS, Register); }
static EFI_STATUS WriteSecondaryRegister(UINT8 Register, UINT8 Value) {
  return WriteAt(VARIANT0_SECONDARY_ADDRESS, Register, Value);
}

// Applies Count records at the primary address. Always EFI_SUCCESS.
static EFI_STATUS ApplyRegisterTable(const REGISTER_SETTING *Table, UINT32 Count) {
  return ApplyRegisterSettings(Table, Count, ReadRegister, WriteRegister);
}
// The same for the variant's own, packed tables.
static EFI_STATUS ApplyRegisterTable(const PACKED_REGISTER_SETTING *Table, UINT32 Count) {
  return ApplyPackedRegisterSettings(Table, Count, ReadRegister, WriteRegister);
}

// ---- Identification and measurements ----

// *IdA := register 0x00, *IdB := register 0x01 (0xFF for a failed read). EFI_SUCCESS.
static EFI_STATUS GetDeviceId(UINT8 *IdA, UINT8 *IdB) {
  *IdA = ReadRegister(PMIC_REG_DEVICE_ID_A);
  *IdB = ReadRegister(PMIC_REG_DEVICE_ID_B);
  return EFI_SUCCESS;
}

// Starts a conversion with StartBit of the ADC control register, waits for
// the bit to clear and assembles the 10-bit result from the two registers.
// ADC_NO_RESULT when the conversion does not complete within the bound.
static UINT16 RunConversion(UINT8 StartBit, UINT8 HighRegister, UINT8 LowRegister) {
  UINT8 Control = ReadRegister(PMIC_REG_ADC_CONTROL);
  (VOID) WriteRegister(PMIC_REG_ADC_CONTROL, (UINT8)(Control | StartBit));
  // A failed read ends the wait as well: a PMIC that does not answer has no
  // result to give, and each failed pass can cost a transaction's time-outs.
  TIMER_STOPWATCH Watch;
  StartStopwatch(&Watch);
  for (UINT32 Poll = 0;; Poll++) {
    UINT8 Busy = 0;
    if (I2cReadRegister(PMIC_I2C_BUS, VARIANT0_PRIMARY_ADDRESS, PMIC_REG_ADC_CONTROL, 1, &Busy) != EFI_SUCCESS) {
      return ADC_NO_RESULT;
    }
    if ((Busy & StartBit) == 0) break;
    if (Poll + 1 == ADC_CONVERSION_POLLS) return ADC_NO_RESULT;
    if (StopwatchElapsedMicroseconds(&Watch) >= ADC_CONVERSION_BUDGET_US) return ADC_NO_RESULT;
  }
  UINT8 High = ReadRegister(HighRegister);
  UINT8 Low = ReadRegister(LowRegister);
  return (UINT16)(((High & 0x03) << 8) | Low);
}

static UINT16 GetBatteryId(VOID) {
  return RunConversion(ADC_START_BATTERY_ID, PMIC_REG_BATTERY_ID_HIGH, PMIC_REG_BATTERY_ID_LOW);
}

static UINT16 GetBatteryVoltage(VOID) {
  return RunConversion(ADC_START_VOLTAGE, PMIC_REG_VOLTAGE_HIGH, PMIC_REG_VOLTAGE_LOW);
}

// ---- Initialisation ----

// Applies the table that the device revision in register 0x00 calls for; a
// revision without one (0xFF after a failed read among them) gets nothing.
static EFI_STATUS PreInit(VOID) {
  UINT8 IdA, IdB;
  (VOID) GetDeviceId(&IdA, &IdB);
  if (IdA == DEVICE_ID_REVISION_A0 || IdA == DEVICE_ID_REVISION_A1) {
    (VOID) ApplyRegisterTable(mVariant0PreInitSettingsA, REGISTER_SETTING_COUNT(mVariant0PreInitSettingsA));
  } else if (IdA == DEVICE_ID_REVISION_B) {
    (VOID) ApplyRegisterTable(mVariant0PreInitSettingsB, REGISTER_SETTING_COUNT(mVariant0PreInitSettingsB));
  }
  return EFI_SUCCESS;
}

// Sets each pin's two control registers, keeping the bits above their fields.
static EFI_STATUS InitGpio(VOID) {
  for (UINTN Pin = 0; Pin < sizeof(mVariant0GpioSettings) / sizeof(mVariant0GpioSettings[0]); Pin++) {
    const PMIC_GPIO_SETTING *Gpio = &mVariant0GpioSettings[Pin];
    UINT8 Current = ReadRegister(Gpio->RegisterA);
    (VOID) WriteRegister(Gpio->RegisterA, (UINT8)((Gpio->ValueA & GPIO_VALUE_A_BITS) | (Current & ~GPIO_VALUE_A_BITS)));
    Current = ReadRegister(Gpio->RegisterB);
    (VOID) WriteRegister(Gpio->RegisterB, (UINT8)((Gpio->ValueB & GPIO_VALUE_B_BITS) | (Current & ~GPIO_VALUE_B_BITS)));
  }
  return EFI_SUCCESS;
}

static EFI_STATUS InitInterrupts(VOID) {
  return ApplyRegisterTable(mVariant0InterruptSettings, REGISTER_SETTING_COUNT(mVariant0InterruptSettings));
}

static EFI_STATUS InitMisc(VOID) { return ApplyRegisterTable(mVariant0MiscSettings, REGISTER_SETTING_COUNT(mVariant0MiscSettings)); }

VOID ConfigurePowerUnitForPmic(UINT32 DefaultValue) {
  static const EFI_GUID PolicyGuid = PLATFORM_POLICY_PROTOCOL_GUID;
  VOID *Policy = nullptr;
  (VOID) LocateFirmwareProtocol(&PolicyGuid, &Policy);
  // Without a platform policy nothing overrides the platform's default
  // configuration, so register 0x104 receives the value a zero byte selects.
  const UINT8 PolicyByte = Policy != nullptr ? static_cast<const UINT8 *>(Policy)[PLATFORM_POLICY_PMIC_BYTE_OFFSET] : 0;
  SidebandWrite(SIDEBAND_PORT_POWER_UNIT, PU_REG_PMIC_BUS_CONFIG, PolicyByte != 0 ? 0 : DefaultValue);
  for (UINT32 Register = PU_REG_PMIC_BUS_CONFIG + 1; Register <= PU_REG_PMIC_BUS_SEMAPHORE; Register++) {
    SidebandWrite(SIDEBAND_PORT_POWER_UNIT, Register, 0);
  }
}

static EFI_STATUS InitPlatform(VOID) {
  ConfigurePowerUnitForPmic(VARIANT0_POWER_UNIT_DEFAULT);
  return ApplyRegisterTable(mVariant0PlatformSettings, REGISTER_SETTING_COUNT(mVariant0PlatformSettings));
}

// ---- Output control ----

// Returns the status of the write: an output that could not be switched,
// the PMIC or its controller gone, is not reported as switched.
static EFI_STATUS SetOutputControl(UINT8 Enable) {
  UINT8 Current = ReadRegister(PMIC_REG_OUTPUT_CONTROL);
  UINT8 Value = Enable == 1 ? (UINT8)(Current | OUTPUT_ON) : (UINT8)((Current & OUTPUT_OFF_KEEP) | OUTPUT_OFF_SET);
  return WriteRegister(PMIC_REG_OUTPUT_CONTROL, Value);
}

// ---- Status bits ----

static BOOLEAN IsVbusPresent(VOID) { return (ReadRegister(PMIC_REG_POWER_STATUS) & POWER_STATUS_VBUS) != 0; }
static BOOLEAN IsDcInPresent(VOID) { return (ReadRegister(PMIC_REG_POWER_STATUS) & POWER_STATUS_DC_IN) != 0; }
static BOOLEAN IsBatteryPresent(VOID) { return (ReadRegister(PMIC_REG_POWER_STATUS) & POWER_STATUS_BATTERY) != 0; }
static BOOLEAN QueryStateA(VOID) { return (ReadRegister(PMIC_REG_STATE_A) & STATE_BIT) == 0; }
static BOOLEAN QueryStateB(VOID) { return (ReadRegister(PMIC_REG_STATE_B) & STATE_BIT) == 0; }

// Bit 0 of each register, packed in the order given.
static UINT8 PackBit0(const UINT8 *Registers, UINTN Count) {
  UINT8 Bits = 0;
  for (UINTN Index = 0; Index < Count; Index++) {
    Bits |= (UINT8)((ReadRegister(Registers[Index]) & 0x01) << Index);
  }
  return Bits;
}

static UINT8 GetStatusBits4(VOID) {
  static const UINT8 Registers[] = {PMIC_REG_STATUS_BITS4_0, PMIC_REG_STATUS_BITS4_1, PMIC_REG_STATUS_BITS4_2,
                                    PMIC_REG_STATUS_BITS4_3};
  return PackBit0(Registers, sizeof(Registers));
}

static UINT8 GetStatusBits2(VOID) {
  static const UINT8 Registers[] = {PMIC_REG_STATUS_BITS2_0, PMIC_REG_STATUS_BITS2_1};
  return PackBit0(Registers, sizeof(Registers));
}

// ---- Events ----

static UINT16 GetEventWord(VOID) {
  UINT8 High = ReadRegister(PMIC_REG_EVENT_HIGH);
  UINT8 Low = ReadRegister(PMIC_REG_EVENT_LOW);
  return (UINT16)((High << 8) | Low);
}

static VOID ClearEventWord(VOID) {
  (VOID) WriteRegister(PMIC_REG_EVENT_HIGH, EVENTS_CLEAR_ALL);
  (VOID) WriteRegister(PMIC_REG_EVENT_LOW, EVENTS_CLEAR_ALL);
}

// Never fails: a silent PMIC gives *Events 0xFF.
static EFI_STATUS GetEventsA(UINT8 *Events) {
  *Events = ReadRegister(PMIC_REG_EVENTS_A);
  return EFI_SUCCESS;
}

static VOID ClearEventsA(VOID) { (VOID) WriteRegister(PMIC_REG_EVENTS_A, EVENTS_CLEAR_ALL); }

// ---- Control register 0x26 ----

// *Saved := the register; then its bits 3..0 are cleared. Returns the write's status.
static EFI_STATUS SaveAndMaskControl(UINT8 *Saved) {
  *Saved = ReadRegister(PMIC_REG_CONTROL);
  return WriteRegister(PMIC_REG_CONTROL, (UINT8)(*Saved & ~CONTROL_MASKED_BITS));
}

static EFI_STATUS RestoreControl(UINT8 Saved) { return WriteRegister(PMIC_REG_CONTROL, Saved); }

// ---- Protected registers ----

static VOID WriteSecondarySettled(UINT8 Register, UINT8 Value) {
  (VOID) WriteSecondaryRegister(Register, Value);
  MicroDelay(PROTECTED_WRITE_SETTLE_US);
}

static VOID WritePrimarySettled(UINT8 Register, UINT8 Value) {
  (VOID) WriteRegister(Register, Value);
  MicroDelay(PROTECTED_WRITE_SETTLE_US);
}

static VOID WriteKeyBytes(UINT8 Register, const UINT8 *Bytes, UINT8 Count) {
  for (UINT8 Index = 0; Index < Count; Index++) WriteSecondarySettled(Register, Bytes[Index]);
}

static VOID ApplyProtectedSettings(VOID) {
  const PMIC_PROTECTION_KEY *Key = &mVariant0ProtectedSettingsKey;
  WriteKeyBytes(Key->Register, Key->Unlock, Key->UnlockCount);
  WriteSecondarySettled(PMIC_SREG_PROTECTED_0, 0x36);
  WriteSecondarySettled(PMIC_SREG_PROTECTED_1, 0x49);
  WriteSecondarySettled(PMIC_SREG_PROTECTED_2, 0xE3);
  WriteKeyBytes(Key->Register, Key->Relock, Key->RelockCount);
}

// Revision 0x1F needs register 0xF5 set behind its lock; others get nothing.
static EFI_STATUS ApplyRevisionFixup(VOID) {
  UINT8 IdA, IdB;
  (VOID) GetDeviceId(&IdA, &IdB);
  if (IdA != DEVICE_ID_REVISION_B) return EFI_SUCCESS;
  const PMIC_PROTECTION_KEY *Key = &mVariant0RevisionFixupKey;
  WriteKeyBytes(Key->Register, Key->Unlock, Key->UnlockCount);
  WritePrimarySettled(PMIC_REG_REVISION_FIXUP, REVISION_FIXUP_VALUE);
  WriteKeyBytes(Key->Register, Key->Relock, Key->RelockCount);
  return EFI_SUCCESS;
}

static constexpr PMIC_OPERATION mVariant0Operations[] = {
    {.ReadRegister = ReadRegister},
    {.WriteRegister = WriteRegister},
    {.ReadSecondaryRegister = ReadSecondaryRegister},
    {.WriteSecondaryRegister = WriteSecondaryRegister},
    {.PreInit = PreInit},
    {.InitGpio = InitGpio},
    {.InitInterrupts = InitInterrupts},
    {.InitMisc = InitMisc},
    {.InitPlatform = InitPlatform},
    {.ApplyRegisterTable = ApplyRegisterTable},
    {.GetEventsA = GetEventsA},
    {.IsBatteryPresent = IsBatteryPresent},
    {.IsDcInPresent = IsDcInPresent},
    {.IsVbusPresent = IsVbusPresent},
    {.ClearEventsA = ClearEventsA},
    {.ClearEventWord = ClearEventWord},
    {.GetEventWord = GetEventWord},
    {.QueryStateA = QueryStateA},
    {.SaveAndMaskControl = SaveAndMaskControl},
    {.RestoreControl = RestoreControl},
    {.QueryStateB = QueryStateB},
    {.ApplyRevisionFixup = ApplyRevisionFixup},
    {.ApplyProtectedSettings = ApplyProtectedSettings},
    {.SetOutputControl = SetOutputControl},
    {.GetBatteryId = GetBatteryId},
    {.GetBatteryVoltage = GetBatteryVoltage},
    {.GetStatusBits2 = GetStatusBits2},
    {.GetStatusBits4 = GetStatusBits4},
    {.GetDeviceId = GetDeviceId},
};

static constexpr PMIC_SLOT_CODES mVariant0Slots = {
    .ReadRegister = PMIC_SLOT_OWN,
    .WriteRegister = PMIC_SLOT_OWN,
    .ReadSecondaryRegister = PMIC_SLOT_OWN,
    .WriteSecondaryRegister = PMIC_SLOT_OWN,
    .PreInit = PMIC_SLOT_OWN,
    .InitGpio = PMIC_SLOT_OWN,
    .InitInterrupts = PMIC_SLOT_OWN,
    .InitMisc = PMIC_SLOT_OWN,
    .InitPlatform = PMIC_SLOT_OWN,
    .ApplyRegisterTable = PMIC_SLOT_OWN,
    .GetEventsA = PMIC_SLOT_OWN,
    .GetEventsB = PMIC_SLOT_EMPTY,
    .GetEventsC = PMIC_SLOT_EMPTY,
    .IsBatteryPresent = PMIC_SLOT_OWN,
    .IsDcInPresent = PMIC_SLOT_OWN,
    .IsVbusPresent = PMIC_SLOT_OWN,
    .ClearEventsB = PMIC_SLOT_EMPTY,
    .ClearEventsA = PMIC_SLOT_OWN,
    .ClearEventWord = PMIC_SLOT_OWN,
    .GetEventWord = PMIC_SLOT_OWN,
    .QueryStateA = PMIC_SLOT_OWN,
    .SaveAndMaskControl = PMIC_SLOT_OWN,
    .RestoreControl = PMIC_SLOT_OWN,
    .QueryStateB = PMIC_SLOT_OWN,
    .ApplyRevisionFixup = PMIC_SLOT_OWN,
    .ApplyProtectedSettings = PMIC_SLOT_OWN,
    .Reserved27 = PMIC_STUB_SUCCESS,
    .SetOutputControl = PMIC_SLOT_OWN,
    .GetBatteryId = PMIC_SLOT_OWN,
    .GetBatteryVoltage = PMIC_SLOT_OWN,
    .GetStatusBits2 = PMIC_SLOT_OWN,
    .GetStatusBits4 = PMIC_SLOT_OWN,
    .GetDeviceId = PMIC_SLOT_OWN,
    .Reserved34 = PMIC_STUB_SUCCESS,
    .GetGaugeLevel = PMIC_STUB_SUCCESS_WORD,
    .IsBatteryIdValid = PMIC_STUB_TRUE,
    .WriteVerifySetting = PMIC_SLOT_EMPTY,
    .GetGaugeLevelRaw = PMIC_SLOT_EMPTY,
    .InitCharger = PMIC_SLOT_EMPTY,
    .DetectChargerType = PMIC_SLOT_EMPTY,
    .PeekEvents = PMIC_SLOT_EMPTY,
    .ReadAdcRaw = PMIC_SLOT_EMPTY,
    .ReadCounter32 = PMIC_SLOT_EMPTY,
    .ReadCounter24 = PMIC_SLOT_EMPTY,
    .ConfigureChargerInput = PMIC_SLOT_EMPTY,
    .TakeEvents = PMIC_SLOT_EMPTY,
    .IsGaugeIdle = PMIC_SLOT_EMPTY,
};
PMIC_OPS_STORAGE_CHECK(mVariant0Slots, mVariant0Operations);

constexpr PMIC_OPS_STORAGE mPmicOpsVariant0 = {
    .Header = {PMIC_I2C_BUS, VARIANT0_SECONDARY_ADDRESS, VARIANT0_PRIMARY_ADDRESS, 0, 0},
    .Own = mVariant0Operations,
    .Slots = PackPmicSlotCodes(mVariant0Slots),
};
