// Variant 2: one PMIC at 0x34 on bus 6 that carries the charger and the fuel
// gauge too. Every register access is made under GuardedRegisterAccess.
#include "pmic/variant2.h"

#include "i2c/i2c_register_access.h"
#include "pmic/event_flags.h"
#include "pmic/guarded_register_access.h"
#include "pmic/pmic_ops_storage.h"
#include "soc/hardware_access.h"
#include "soc/micro_delay.h"
#include "soc/soc_registers.h"
#include "soc/soc_stepping.h"
#include "startup/module_globals.h"

#define VARIANT2_PMIC_ADDRESS     0x34
#define VARIANT2_PMIC_TYPE        2
#define VARIANT2_FAILED_READ      0xFF

// PMIC registers.
#define PMIC_REG_POWER_STATUS     0x00
#define   POWER_STATUS_VBUS         0x20
#define PMIC_REG_CHARGE_STATUS    0x01
#define   CHARGE_STATUS_BATTERY     0x20
#define   CHARGE_STATUS_CHARGER     0x40  // with VBUS: a charger is attached
#define PMIC_REG_EVENTS           0x02
#define   EVENTS_A_KEPT             0x1F  // ClearEventsA writes these bits back
#define PMIC_REG_DEVICE_ID        0x03
#define   DEVICE_ID_FIRST_BITS      0xCF
#define   DEVICE_ID_SECOND_SHIFT    4     // bits 5..4
#define   DEVICE_ID_SECOND_BITS     0x03
#define PMIC_REG_THRESHOLD_CONTROL 0x14
#define PMIC_REG_VERIFY           0x24
#define   VERIFY_VALUE              0x2C
#define   VERIFY_COMPARED_BITS      0x7F  // bit 7 may read back set
#define PMIC_REG_THRESHOLD_HIGH   0x25
#define PMIC_REG_THRESHOLD        0x26  // the value derived from power-unit register 0x137
#define PMIC_REG_DETECT_CONTROL   0x2C
#define   DETECT_START              0x01  // set to start; reads 1 until the detection is done
#define PMIC_REG_DETECT_RESULT    0x2F
#define   DETECT_RESULT_SHIFT       4     // bits 6..4: the charger type
#define   DETECT_RESULT_BITS        0x07
#define   DETECT_RESULT_ENABLE      0x01
#define PMIC_REG_CHARGER_CONTROL  0x30
#define   CHARGER_CONTROL_KEEP      0xFD
#define   CHARGER_CONTROL_SET       0x01
#define PMIC_REG_INPUT_LIMIT      0x33
#define   INPUT_LIMIT_KEEP          0xFB
#define   INPUT_LIMIT_SET           0x1B
#define   INPUT_LIMIT_INIT          0xFB
#define PMIC_REG_INPUT_CURRENT    0x35
#define   INPUT_CURRENT_KEEP        0x0F
#define   INPUT_CURRENT_INIT_KEEP   0x07
#define   INPUT_CURRENT_SET         0x60
#define PMIC_REG_CONTROL          0x36
#define   CONTROL_SAVED_BITS        0x03
#define   CONTROL_MASK_BIT          0x08
#define PMIC_REG_CONTROL_B        0x8F
#define PMIC_REG_FAULT_A          0x48
#define   FAULT_A_ANY               0x1C  // bits 4..2
#define PMIC_REG_FAULT_B          0x49
#define   FAULT_B_FLAG              0x80
#define PMIC_REG_STATE            0x4C
#define   STATE_FIELD               0x60  // bits 6..5
#define   STATE_FIELD_FOLLOWS_EVENT 0x00  // the answer is bit 0 of the event register
#define   STATE_FIELD_TRUE          0x20
#define PMIC_REG_BATTERY_ID_HIGH  0x58  // bits 11..4
#define PMIC_REG_BATTERY_ID_LOW   0x59  // bits 3..0
#define PMIC_REG_VOLTAGE_HIGH     0x78  // bits 11..4
#define PMIC_REG_VOLTAGE_LOW      0x79  // bits 7..4: result bits 3..0
#define PMIC_REG_VOLTAGE_B_HIGH   0xA0  // the same for the second reading
#define PMIC_REG_VOLTAGE_B_LOW    0xA1
#define PMIC_REG_GAUGE_STATUS     0xB8
#define   GAUGE_BUSY                0x28  // bits 5 and 3
#define PMIC_REG_GAUGE_LEVEL      0xB9
#define   GAUGE_LEVEL_VALID         0x80
#define   GAUGE_LEVEL_BITS          0x7F
#define   GAUGE_NO_LEVEL            0xFF
#define PMIC_REG_CURVE_GUARD_A    0xE0  // the four curve-calibration registers are
#define PMIC_REG_CURVE_GUARD_B    0xE1  // written only while these two read 0
#define PMIC_REG_CURVE_CAL_A      0xBA
#define PMIC_REG_CURVE_CAL_B      0xBB

// Power-unit registers.
#define PU_REG_PMIC_CONTROL       0x006
#define   PMIC_CONTROL_CLEAR        (1u << 27)
#define   PMIC_CONTROL_SET          (1u << 26)
#define PU_REG_PMIC_CONTROL_2     0x007
#define   PMIC_CONTROL_2_SET        (1u << 8)
#define PU_REG_PMIC_TRIM          0x137  // bits 31..24: the source of register 0x26

// Fixed platform registers.
#define PLATFORM_REG_PMIC_MODE    0xFED030B0ULL
#define   PMIC_MODE_VARIANT2        0x00070221
#define PLATFORM_REG_PMIC_ENABLE  0xFED030BCULL
#define   PMIC_ENABLE_VARIANT2      0x00000002
#define PLATFORM_REG_BOARD_CURVE  0xFED8C438ULL
#define   BOARD_CURVE_1             0x00000001  // selects the curve table and calibration

#define BATTERY_ID_LIMIT          0xF00  // readings below it are an accepted battery
#define VERIFY_ATTEMPTS           20
#define BATTERY_VOLTAGE_NUMERATOR 11  // 1.1 mV per count
#define BATTERY_VOLTAGE_DENOMINATOR 10
#define CHARGER_INPUT_MODE_A      32
#define CHARGER_INPUT_MODE_B      64

// A detection takes well under 100 us: 10 waits of 10 us, the first after
// the start, bound it.
#define DETECT_WAIT_BUDGET        10
#define DETECT_WAIT_US            10

// The fixed write sequence of InitPlatform around the derived threshold.
typedef struct {
  UINT8 Register;
  UINT8 Value;
} REGISTER_WRITE;

// ---- Register access ----

// Reads a register; 0xFF when the transaction failed.
static UINT8 ReadRegister(UINT8 Register) {
  return GuardedReadRegister(PMIC_I2C_BUS, VARIANT2_PMIC_ADDRESS, Register);
}

// Writes a register. Always EFI_SUCCESS.
static EFI_STATUS WriteRegister(UINT8 Register, UINT8 Value) {
  return GuardedWriteRegister(PMIC_I2C_BUS, VARIANT2_PMIC_ADDRESS, Register, Value);
}

// Register := (register AND Keep) OR Set, a read and a write each guarded;
// returns the write's status.
static EFI_STATUS UpdateRegister(UINT8 Register, UINT8 Keep, UINT8 Set) {
  return WriteRegister(Register, (UINT8)((ReadRegister(Register) & Keep) | Set));
}

static UINT8 ReadRegisterUnguarded(UINT8 Register) {
  return UnguardedReadRegister(PMIC_I2C_BUS, VARIANT2_PMIC_ADDRESS, Register);
}

static EFI_STATUS WriteRegisterUnguarded(UINT8 Register, UINT8 Value) {
  return UnguardedWriteRegister(PMIC_I2C_BUS, VARIANT2_PMIC_ADDRESS, Register, Value);
}

// Applies Count records under one guard. Always EFI_SUCCESS.
static EFI_STATUS ApplyRegisterTable(const REGISTER_SETTING *Table, UINT32 Count) {
  return GuardedApplyRegisterTable(Table, Count, ReadRegisterUnguarded, WriteRegisterUnguarded);
}
// The same for the variant's own, packed tables.
static EFI_STATUS ApplyRegisterTable(const PACKED_REGISTER_SETTING *Table, UINT32 Count) {
  return GuardedApplyPackedRegisterTable(Table, Count, ReadRegisterUnguarded, WriteRegisterUnguarded);
}

// ---- Initialisation ----

static EFI_STATUS PreInit(VOID) { return ApplyRegisterTable(mVariant2PreInitSettings, REGISTER_SETTING_COUNT(mVariant2PreInitSettings)); }

static EFI_STATUS InitGpio(VOID) {
  (VOID) ApplyRegisterTable(mVariant2GpioSettings, REGISTER_SETTING_COUNT(mVariant2GpioSettings));
  return EFI_SUCCESS;
}

static EFI_STATUS InitInterrupts(VOID) {
  return ApplyRegisterTable(mVariant2InterruptSettings, REGISTER_SETTING_COUNT(mVariant2InterruptSettings));
}

// Writes the curve calibration only on a PMIC that has none yet (0xE0 and
// 0xE1 both 0; a failed read counts as calibrated).
static VOID InitCurveCalibration(BOOLEAN Curve1) {
  if (ReadRegister(PMIC_REG_CURVE_GUARD_A) != 0) return;
  if (ReadRegister(PMIC_REG_CURVE_GUARD_B) != 0) return;
  (VOID) WriteRegister(PMIC_REG_CURVE_GUARD_A, 0x97);
  (VOID) WriteRegister(PMIC_REG_CURVE_GUARD_B, Curve1 ? 0x51 : 0x1B);
  (VOID) WriteRegister(PMIC_REG_CURVE_CAL_A, 0xC0);
  (VOID) WriteRegister(PMIC_REG_CURVE_CAL_B, Curve1 ? 0x45 : 0x59);
}

// The threshold register's value for byte 3 of power-unit register 0x137:
// 50 + (B - 171) / 4 above 171, else (B - 71) / 2 rounded toward zero, as
// its low 8 bits.
static UINT8 DeriveThreshold(UINT32 B) {
  if (B > 171) return (UINT8)(50 + (B - 171) / 4);
  return (UINT8)(((INT32)B - 71) / 2);
}

// Always the status of the last table, EFI_SUCCESS.
static EFI_STATUS InitPlatform(VOID) {
  if (GetSocStepping() >= PMIC_BUS_SHARED_FROM_STEPPING) {
    SidebandUpdate(SIDEBAND_PORT_POWER_UNIT, PU_REG_PMIC_CONTROL, PMIC_CONTROL_CLEAR, PMIC_CONTROL_SET);
    SidebandUpdate(SIDEBAND_PORT_POWER_UNIT, PU_REG_PMIC_CONTROL_2, 0, PMIC_CONTROL_2_SET);
    WriteMmio32(PLATFORM_REG_PMIC_ENABLE, ReadMmio32(PLATFORM_REG_PMIC_ENABLE) | PMIC_ENABLE_VARIANT2);
  }

  const BOOLEAN Curve1 = (ReadMmio32(PLATFORM_REG_BOARD_CURVE) & BOARD_CURVE_1) != 0 ? TRUE : FALSE;
  InitCurveCalibration(Curve1);
  if (Curve1) {
    (VOID) ApplyRegisterTable(mVariant2CurveSettings1, REGISTER_SETTING_COUNT(mVariant2CurveSettings1));
  } else {
    (VOID) ApplyRegisterTable(mVariant2CurveSettings0, REGISTER_SETTING_COUNT(mVariant2CurveSettings0));
  }

  const UINT32 B = SidebandRead(SIDEBAND_PORT_POWER_UNIT, PU_REG_PMIC_TRIM) >> 24;
  const REGISTER_WRITE Sequence[] = {
      {PMIC_REG_THRESHOLD_CONTROL, 0x50}, {PMIC_REG_THRESHOLD, DeriveThreshold(B)}, {PMIC_REG_THRESHOLD_HIGH, 0xAD},
      {PMIC_REG_THRESHOLD_CONTROL, 0x40}, {0xF4, 0x06}, {0xF2, 0x84}, {0xFF, 0x01}, {0x09, 0x2D}, {0xFF, 0x00},
  };
  for (UINTN Index = 0; Index < sizeof(Sequence) / sizeof(Sequence[0]); Index++) {
    (VOID) WriteRegister(Sequence[Index].Register, Sequence[Index].Value);
  }

  (VOID) ReadMmio32(PLATFORM_REG_PMIC_MODE);
  WriteMmio32(PLATFORM_REG_PMIC_MODE, PMIC_MODE_VARIANT2);
  return ApplyRegisterTable(mVariant2PlatformSettings, REGISTER_SETTING_COUNT(mVariant2PlatformSettings));
}

// ---- Events (register 0x02) ----

// The A events of the event register (event_flags.h).
static EFI_STATUS GetEventsA(UINT8 *Events) { return ReadEventFlagsA(ReadRegister, PMIC_REG_EVENTS, Events); }

// The B events of the event register (event_flags.h).
static EFI_STATUS GetEventsB(UINT32 *Events) { return ReadEventFlagsB(ReadRegister, PMIC_REG_EVENTS, Events); }

static UINT16 GetEventWord(VOID) { return (UINT16)EventFlagsB(ReadRegister(PMIC_REG_EVENTS)); }

// Writes back bits 4..0 of the event register, clearing the events pending there.
static VOID ClearEventsA(VOID) {
  const UINT8 R = ReadRegister(PMIC_REG_EVENTS);
  (VOID) WriteRegister(PMIC_REG_EVENTS, (UINT8)(R & EVENTS_A_KEPT));
}

// The event byte when events are pending, read at TPL_HIGH_LEVEL (event_flags.h).
static EFI_STATUS PeekEvents(UINT64 *Events) { return PeekEventByte(ReadRegister, PMIC_REG_EVENTS, Events); }

// Acknowledges the pending events at TPL_HIGH_LEVEL; returns the event byte (event_flags.h).
static UINT8 TakeEvents(VOID) { return TakeEventByte(ReadRegister, WriteRegister, PMIC_REG_EVENTS); }

// *Events := 0x01 for any of bits 4..2 of 0x48, OR 0x04 for bit 7 of 0x49.
// EFI_INVALID_PARAMETER for a NULL Events, else EFI_SUCCESS.
static EFI_STATUS GetEventsC(UINT32 *Events) {
  if (Events == nullptr) return EFI_INVALID_PARAMETER;
  const UINT8 A = ReadRegister(PMIC_REG_FAULT_A);
  const UINT8 B = ReadRegister(PMIC_REG_FAULT_B);
  *Events = 0;
  if ((A & FAULT_A_ANY) != 0) *Events |= 0x01;
  if ((B & FAULT_B_FLAG) != 0) *Events |= 0x04;
  return EFI_SUCCESS;
}

// ---- Status ----

static BOOLEAN IsBatteryPresent(VOID) {
  return (ReadRegister(PMIC_REG_CHARGE_STATUS) & CHARGE_STATUS_BATTERY) != 0 ? TRUE : FALSE;
}

static BOOLEAN IsVbusPresent(VOID) {
  return (ReadRegister(PMIC_REG_POWER_STATUS) & POWER_STATUS_VBUS) != 0 ? TRUE : FALSE;
}

static BOOLEAN IsGaugeIdle(VOID) { return (ReadRegister(PMIC_REG_GAUGE_STATUS) & GAUGE_BUSY) == 0 ? TRUE : FALSE; }

// *First := register 0x03 AND 0xCF; *Second := its bits 5..4, from a second
// read. EFI_SUCCESS.
static EFI_STATUS GetDeviceId(UINT8 *First, UINT8 *Second) {
  *First = (UINT8)(ReadRegister(PMIC_REG_DEVICE_ID) & DEVICE_ID_FIRST_BITS);
  *Second = (UINT8)((ReadRegister(PMIC_REG_DEVICE_ID) >> DEVICE_ID_SECOND_SHIFT) & DEVICE_ID_SECOND_BITS);
  return EFI_SUCCESS;
}

// By bits 6..5 of register 0x4C: 00 follows bit 0 of the event register,
// 01 is TRUE, 10 and 11 are FALSE.
static BOOLEAN QueryStateA(VOID) {
  const UINT8 State = (UINT8)(ReadRegister(PMIC_REG_STATE) & STATE_FIELD);
  const UINT8 Events = ReadRegister(PMIC_REG_EVENTS);
  if (State == STATE_FIELD_FOLLOWS_EVENT) return (Events & PMIC_EVENT_A0) != 0 ? TRUE : FALSE;
  return State == STATE_FIELD_TRUE ? TRUE : FALSE;
}

// ---- Control register 0x36 ----

// *Saved := bits 1..0 of register 0x36; then bit 3 of 0x36 and of 0x8F are
// cleared. The status of the first write that fails, else EFI_SUCCESS.
static EFI_STATUS SaveAndMaskControl(UINT8 *Saved) {
  const UINT8 R = ReadRegister(PMIC_REG_CONTROL);
  *Saved = (UINT8)(R & CONTROL_SAVED_BITS);
  EFI_STATUS Status = WriteRegister(PMIC_REG_CONTROL, (UINT8)(R & ~CONTROL_MASK_BIT));
  if (Status != EFI_SUCCESS) return Status;
  return UpdateRegister(PMIC_REG_CONTROL_B, (UINT8)~CONTROL_MASK_BIT, 0);
}

// Puts bits 1..0 of Saved back into register 0x36, then sets bit 3 of 0x36
// and of 0x8F. The status of the first write that fails, else EFI_SUCCESS.
static EFI_STATUS RestoreControl(UINT8 Saved) {
  const UINT8 R = ReadRegister(PMIC_REG_CONTROL);
  EFI_STATUS Status =
      WriteRegister(PMIC_REG_CONTROL, (UINT8)((R & ~CONTROL_SAVED_BITS) | (Saved & CONTROL_SAVED_BITS)));
  if (Status != EFI_SUCCESS) return Status;
  Status = UpdateRegister(PMIC_REG_CONTROL, 0xFF, CONTROL_MASK_BIT);
  if (Status != EFI_SUCCESS) return Status;
  return UpdateRegister(PMIC_REG_CONTROL_B, 0xFF, CONTROL_MASK_BIT);
}

// ---- Measurements ----

// The 12-bit reading of a register pair, low register read first.
static UINT16 ReadVoltagePair(UINT8 HighRegister, UINT8 LowRegister) {
  const UINT8 Low = ReadRegister(LowRegister);
  const UINT8 High = ReadRegister(HighRegister);
  return (UINT16)((High << 4) | (Low >> 4));
}

// The battery voltage in millivolts (1.1 mV per count), from the second
// reading when the first is 0.
static UINT16 GetBatteryVoltage(VOID) {
  UINT16 V = ReadVoltagePair(PMIC_REG_VOLTAGE_HIGH, PMIC_REG_VOLTAGE_LOW);
  if (V == 0) V = ReadVoltagePair(PMIC_REG_VOLTAGE_B_HIGH, PMIC_REG_VOLTAGE_B_LOW);
  return (UINT16)(V * BATTERY_VOLTAGE_NUMERATOR / BATTERY_VOLTAGE_DENOMINATOR);
}

// The gauge level 0..127 when the gauge marks it valid, else 0xFF.
static UINT16 GetGaugeLevel(VOID) {
  const UINT8 R = ReadRegister(PMIC_REG_GAUGE_LEVEL);
  if (R == VARIANT2_FAILED_READ || (R & GAUGE_LEVEL_VALID) == 0) return GAUGE_NO_LEVEL;
  return (UINT16)(R & GAUGE_LEVEL_BITS);
}

static UINT16 GetGaugeLevelRaw(VOID) { return (UINT16)(ReadRegister(PMIC_REG_GAUGE_LEVEL) & GAUGE_LEVEL_BITS); }

// TRUE when the 12-bit identification reading is below 3840; no conversion is started.
static BOOLEAN IsBatteryIdValid(VOID) {
  // Only this variant's PMIC holds the reading; without one there is nothing
  // to accept, so another PMIC type gives FALSE.
  if (mPmicType != VARIANT2_PMIC_TYPE) return FALSE;
  const UINT8 High = ReadRegister(PMIC_REG_BATTERY_ID_HIGH);
  const UINT8 Low = ReadRegister(PMIC_REG_BATTERY_ID_LOW);
  const UINT16 V = (UINT16)((High << 4) | (Low & 0x0F));
  return V < BATTERY_ID_LIMIT ? TRUE : FALSE;
}

// Writes 0x2C to register 0x24 until bits 6..0 read it back. EFI_SUCCESS,
// or EFI_TIMEOUT after 20 attempts without a match.
static EFI_STATUS WriteVerifySetting(VOID) {
  for (UINT32 Attempt = 0; Attempt < VERIFY_ATTEMPTS; Attempt++) {
    (VOID) WriteRegister(PMIC_REG_VERIFY, VERIFY_VALUE);
    if ((ReadRegister(PMIC_REG_VERIFY) & VERIFY_COMPARED_BITS) == VERIFY_VALUE) return EFI_SUCCESS;
  }
  return EFI_TIMEOUT;
}

// ---- Charger ----

// Modes 32 and 64 set the input limit and current; other modes change
// nothing. EFI_UNSUPPORTED, with no access, on another PMIC type; else EFI_SUCCESS.
static EFI_STATUS ConfigureChargerInput(UINT32 Mode) {
  if (mPmicType != VARIANT2_PMIC_TYPE) return EFI_UNSUPPORTED;
  if (Mode == CHARGER_INPUT_MODE_A || Mode == CHARGER_INPUT_MODE_B) {
    (VOID) UpdateRegister(PMIC_REG_INPUT_LIMIT, INPUT_LIMIT_KEEP, INPUT_LIMIT_SET);
    (VOID) UpdateRegister(PMIC_REG_INPUT_CURRENT, INPUT_CURRENT_KEEP, INPUT_CURRENT_SET);
  }
  (VOID) ReadRegister(PMIC_REG_INPUT_LIMIT);
  return EFI_SUCCESS;
}

// Always EFI_SUCCESS.
static EFI_STATUS InitCharger(VOID) {
  (VOID) UpdateRegister(PMIC_REG_CHARGER_CONTROL, CHARGER_CONTROL_KEEP, CHARGER_CONTROL_SET);
  (VOID) UpdateRegister(PMIC_REG_DETECT_CONTROL, 0xFF, DETECT_START);
  (VOID) UpdateRegister(PMIC_REG_DETECT_RESULT, 0xFF, DETECT_RESULT_ENABLE);
  (VOID) UpdateRegister(PMIC_REG_INPUT_CURRENT, INPUT_CURRENT_INIT_KEEP, INPUT_CURRENT_SET);
  (VOID) WriteRegister(PMIC_REG_INPUT_LIMIT, INPUT_LIMIT_INIT);
  return EFI_SUCCESS;
}

// Runs a charger detection and stores its type (1 to 3, or 0 for none or
// when the detection does not finish within 10 waits of 10 us) in *Type.
// TRUE when VBUS and the charger status bit are both set, whatever the type.
static BOOLEAN DetectChargerType(UINT8 *Type) {
  const UINT8 Power = ReadRegister(PMIC_REG_POWER_STATUS);
  const UINT8 Charge = ReadRegister(PMIC_REG_CHARGE_STATUS);
  const BOOLEAN Attached = (Power & POWER_STATUS_VBUS) != 0 && (Charge & CHARGE_STATUS_CHARGER) != 0 ? TRUE : FALSE;

  (VOID) UpdateRegister(PMIC_REG_DETECT_CONTROL, 0xFF, DETECT_START);
  UINT8 Result = 0;
  for (UINT32 Budget = DETECT_WAIT_BUDGET;;) {
    MicroDelay(DETECT_WAIT_US);
    if (--Budget == 0) break;
    // The start bit clears itself when the detection has finished; a failed
    // read (0xFF) counts as still running.
    if ((ReadRegister(PMIC_REG_DETECT_CONTROL) & DETECT_START) == 0) {
      Result = ReadRegister(PMIC_REG_DETECT_RESULT);
      break;
    }
  }
  const UINT8 Field = (UINT8)((Result >> DETECT_RESULT_SHIFT) & DETECT_RESULT_BITS);
  *Type = Field >= 1 && Field <= 3 ? Field : (UINT8)0;
  return Attached;
}

static constexpr PMIC_OPERATION mVariant2Operations[] = {
    {.ReadRegister = ReadRegister},
    {.WriteRegister = WriteRegister},
    {.PreInit = PreInit},
    {.InitGpio = InitGpio},
    {.InitInterrupts = InitInterrupts},
    {.InitPlatform = InitPlatform},
    {.ApplyRegisterTable = ApplyRegisterTable},
    {.GetEventsA = GetEventsA},
    {.GetEventsB = GetEventsB},
    {.GetEventsC = GetEventsC},
    {.IsBatteryPresent = IsBatteryPresent},
    {.IsVbusPresent = IsVbusPresent},
    {.ClearEventsA = ClearEventsA},
    {.GetEventWord = GetEventWord},
    {.QueryStateA = QueryStateA},
    {.SaveAndMaskControl = SaveAndMaskControl},
    {.RestoreControl = RestoreControl},
    {.GetBatteryVoltage = GetBatteryVoltage},
    {.GetDeviceId = GetDeviceId},
    {.GetGaugeLevel = GetGaugeLevel},
    {.IsBatteryIdValid = IsBatteryIdValid},
    {.WriteVerifySetting = WriteVerifySetting},
    {.GetGaugeLevelRaw = GetGaugeLevelRaw},
    {.InitCharger = InitCharger},
    {.DetectChargerType = DetectChargerType},
    {.PeekEvents = PeekEvents},
    {.ConfigureChargerInput = ConfigureChargerInput},
    {.TakeEvents = TakeEvents},
    {.IsGaugeIdle = IsGaugeIdle},
};

static constexpr PMIC_SLOT_CODES mVariant2Slots = {
    .ReadRegister = PMIC_SLOT_OWN,
    .WriteRegister = PMIC_SLOT_OWN,
    .ReadSecondaryRegister = PMIC_STUB_FALSE_READ,
    .WriteSecondaryRegister = PMIC_STUB_SUCCESS_WRITE,
    .PreInit = PMIC_SLOT_OWN,
    .InitGpio = PMIC_SLOT_OWN,
    .InitInterrupts = PMIC_SLOT_OWN,
    .InitMisc = PMIC_STUB_SUCCESS,
    .InitPlatform = PMIC_SLOT_OWN,
    .ApplyRegisterTable = PMIC_SLOT_OWN,
    .GetEventsA = PMIC_SLOT_OWN,
    .GetEventsB = PMIC_SLOT_OWN,
    .GetEventsC = PMIC_SLOT_OWN,
    .IsBatteryPresent = PMIC_SLOT_OWN,
    .IsDcInPresent = PMIC_STUB_TRUE,
    .IsVbusPresent = PMIC_SLOT_OWN,
    .ClearEventsB = PMIC_STUB_SUCCESS,
    .ClearEventsA = PMIC_SLOT_OWN,
    .ClearEventWord = PMIC_STUB_VOID,
    .GetEventWord = PMIC_SLOT_OWN,
    .QueryStateA = PMIC_SLOT_OWN,
    .SaveAndMaskControl = PMIC_SLOT_OWN,
    .RestoreControl = PMIC_SLOT_OWN,
    .QueryStateB = PMIC_STUB_TRUE,
    .ApplyRevisionFixup = PMIC_STUB_SUCCESS,
    .ApplyProtectedSettings = PMIC_SLOT_EMPTY,
    .Reserved27 = PMIC_STUB_SUCCESS,
    .SetOutputControl = PMIC_STUB_SUCCESS_BYTE,
    .GetBatteryId = PMIC_STUB_SUCCESS_WORD,
    .GetBatteryVoltage = PMIC_SLOT_OWN,
    .GetStatusBits2 = PMIC_STUB_FALSE,
    .GetStatusBits4 = PMIC_STUB_FALSE,
    .GetDeviceId = PMIC_SLOT_OWN,
    .Reserved34 = PMIC_STUB_SUCCESS,
    .GetGaugeLevel = PMIC_SLOT_OWN,
    .IsBatteryIdValid = PMIC_SLOT_OWN,
    .WriteVerifySetting = PMIC_SLOT_OWN,
    .GetGaugeLevelRaw = PMIC_SLOT_OWN,
    .InitCharger = PMIC_SLOT_OWN,
    .DetectChargerType = PMIC_SLOT_OWN,
    .PeekEvents = PMIC_SLOT_OWN,
    .ReadAdcRaw = PMIC_SLOT_EMPTY,
    .ReadCounter32 = PMIC_SLOT_EMPTY,
    .ReadCounter24 = PMIC_SLOT_EMPTY,
    .ConfigureChargerInput = PMIC_SLOT_OWN,
    .TakeEvents = PMIC_SLOT_OWN,
    .IsGaugeIdle = PMIC_SLOT_OWN,
};
PMIC_OPS_STORAGE_CHECK(mVariant2Slots, mVariant2Operations);

constexpr PMIC_OPS_STORAGE mPmicOpsVariant2 = {
    .Header = {PMIC_I2C_BUS, VARIANT2_PMIC_ADDRESS, VARIANT2_PMIC_ADDRESS, 0, VARIANT2_PMIC_TYPE},
    .Own = mVariant2Operations,
    .Slots = PackPmicSlotCodes(mVariant2Slots),
};
