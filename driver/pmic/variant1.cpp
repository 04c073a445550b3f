// Variant 1: the PMIC at 0x5E on bus 6 and a battery charger at 0x6B on
// bus 2. Every register access, to either device, is made under
// GuardedRegisterAccess.
#include "i2c/i2c_register_access.h"
#include "pmic/event_flags.h"
#include "pmic/guarded_register_access.h"
#include "pmic/pmic_ops_storage.h"
#include "soc/hardware_access.h"
#include "soc/micro_delay.h"
#include "soc/soc_registers.h"
#include "startup/module_globals.h"

#define VARIANT1_PMIC_ADDRESS     0x5E
#define VARIANT1_CHARGER_BUS      2
#define VARIANT1_CHARGER_ADDRESS  0x6B
#define VARIANT1_PMIC_TYPE        1
#define VARIANT1_FAILED_READ      0xFF

// PMIC registers.
#define PMIC_REG_DEVICE_ID        0x00
#define   DEVICE_ID_FIRST_SHIFT     6     // bits 7..6
#define   DEVICE_ID_SECOND_SHIFT    3     // bits 5..3
#define   DEVICE_ID_SECOND_BITS     0x07
#define PMIC_REG_ADC_STATUS       0x01
#define   ADC_STATUS_READY          0x04  // a result is waiting; written as 1 to take it
#define PMIC_REG_STATUS           0x03
#define   STATUS_STATE_A            0x01  // clear: the condition QueryStateA reports
#define   STATUS_EVENT_C_A          0x10
#define   STATUS_VBUS               0x20
#define PMIC_REG_EVENTS           0x12
#define   EVENTS_A_ALL              0x1F  // written to clear the A events
#define   EVENTS_B_ALL              0xE0  // written to clear the B events
#define PMIC_REG_ADC_REFERENCE    0x18
#define   ADC_REFERENCE_ON          0x10
#define PMIC_REG_FIELD_22         0x22  // bits 7..2 from byte 2 of power-unit register 0x137
#define PMIC_REG_FIELD_23         0x23  // bits 7..2 from byte 3
#define   FIELD_KEPT_BITS           0x03
#define PMIC_REG_VERIFY           0x27
#define   VERIFY_VALUE              0x59
#define   VERIFY_COMPARED_BITS      0x7F  // bit 7 may read back set
#define PMIC_REG_ADC_CONTROL      0x50
#define   ADC_CONTROL_START         0x01  // reads 1 until the conversion is done
#define   ADC_CONTROL_MODE_CLEAR    0xF9  // bits 2 and 1 cleared before a conversion
#define   ADC_CONTROL_ENABLE        0x20
#define   ADC_CONTROL_BATTERY_ID    0xA5  // starts a battery-identification conversion
#define PMIC_REG_ADC_CALIBRATION  0x53  // bits 7..4 offset, bits 3..0 signed gain
#define PMIC_REG_ADC_RESULT_HIGH  0x54  // bits 1..0: result bits 9..8
#define PMIC_REG_ADC_RESULT_LOW   0x55
#define PMIC_REG_BATTERY_ID_HIGH  0x58  // bits 1..0: result bits 9..8
#define PMIC_REG_BATTERY_ID_LOW   0x59
#define PMIC_REG_CHARGER_CONTROL  0x60
#define   CHARGER_CONTROL_RESET     0x00
#define   CHARGER_CONTROL_ON        0x3D
#define PMIC_REG_COUNTER32_0      0x63  // most significant byte; 0x63..0x66
#define PMIC_REG_COUNTER24_0      0x67  // most significant byte; 0x67..0x69
#define ADC_RESULT_HIGH_BITS      0x03

// Charger registers.
#define CHARGER_REG_INPUT         0x00
#define   INPUT_TYPE1_KEEP          0xFA
#define   INPUT_TYPE1_SET           0x02
#define   INPUT_TYPE23_KEEP         0xFD
#define   INPUT_TYPE23_SET          0x05
#define CHARGER_REG_TYPE          0x08
#define   TYPE_FIELD_SHIFT          6     // bits 7..6

// Power-unit registers.
#define PU_REG_PMIC_CONTROL       0x006
#define   PMIC_CONTROL_CLEAR        (1u << 27)
#define   PMIC_CONTROL_SET          (1u << 26)
#define PU_REG_PMIC_TRIM          0x137  // bytes 3 and 2: the sources of PMIC 0x23 and 0x22
#define PMIC_TRIM_ZERO            51     // the source value that gives field 0

// Fixed platform registers.
#define PLATFORM_REG_PMIC_MODE    0xFED030B0ULL
#define   PMIC_MODE_VARIANT1        0x000C0621
#define PLATFORM_REG_PMIC_ENABLE  0xFED030BCULL
#define   PMIC_ENABLE_VARIANT1      0x00000006

// A conversion takes well under a millisecond; 1000 polls of two guarded
// reads each (well over 0.1 ms apiece) leave ample margin. The wait is
// bounded in time as well: on a failing bus a read can cost milliseconds and
// still report no failure (a data byte that never arrived), and 500 ms is
// about twice what the 1000 polls take on a healthy bus that needs the
// semaphore, so it only ever cuts such a wait short.
#define ADC_CONVERSION_POLLS      1000
#define ADC_CONVERSION_BUDGET_US  500000
// The battery-identification conversion is as long; the same bound applies.
#define BATTERY_ID_POLLS          ADC_CONVERSION_POLLS
#define BATTERY_ID_LIMIT          0x380  // readings below it are an accepted battery
#define VERIFY_ATTEMPTS           20

// Gain correction: G = 10000 - 15 x gain, in units of 1/10000.
#define ADC_GAIN_UNIT             10000
#define ADC_GAIN_STEP             15
// 4.6875 mV per count, as 46875 / 10000.
#define ADC_MILLIVOLTS_NUMERATOR  46875
#define ADC_MILLIVOLTS_DENOMINATOR 10000

#define REPLACE PACKED_REPLACE

BYTE_DATA static const PACKED_REGISTER_SETTING mVariant1InterruptSettings[] = {
    REPLACE(0x02, 0xFF, 0xC0),
};

BYTE_DATA static const PACKED_REGISTER_SETTING mVariant1PlatformSettings[] = {
    REPLACE(0x10, 0x0C, 0x0C), REPLACE(0x4E, 0xFF, 0x1D), REPLACE(0x4D, 0xFF, 0x1D), REPLACE(0x4C, 0xFF, 0x1D),
    REPLACE(0x47, 0xFF, 0x1D), REPLACE(0x49, 0xFF, 0x31), REPLACE(0x4A, 0xFF, 0x59), REPLACE(0x4B, 0xFF, 0x59),
    REPLACE(0x01, 0x01, 0x01), REPLACE(0x27, 0xFF, 0x59),
};

// The calibration byte that GetBatteryVoltage read last.
MODULE_DATA static UINT8 mAdcCalOffset = 0;  // 0..15
MODULE_DATA static INT8 mAdcCalGain = 0;     // -8..7

// ---- Register access ----

// Reads a PMIC register; 0xFF when the transaction failed.
static UINT8 ReadRegister(UINT8 Register) {
  return GuardedReadRegister(PMIC_I2C_BUS, VARIANT1_PMIC_ADDRESS, Register);
}

// Reads a PMIC register into *Byte; the transaction's status. For the waits,
// which end when the PMIC does not answer instead of polling a dead bus.
static EFI_STATUS ReadRegisterChecked(UINT8 Register, UINT8 *Byte) {
  return GuardedReadRegisterChecked(PMIC_I2C_BUS, VARIANT1_PMIC_ADDRESS, Register, Byte);
}

// Writes a PMIC register. Always EFI_SUCCESS.
static EFI_STATUS WriteRegister(UINT8 Register, UINT8 Value) {
  return GuardedWriteRegister(PMIC_I2C_BUS, VARIANT1_PMIC_ADDRESS, Register, Value);
}

static UINT8 ReadChargerRegister(UINT8 Register) {
  return GuardedReadRegister(VARIANT1_CHARGER_BUS, VARIANT1_CHARGER_ADDRESS, Register);
}

static EFI_STATUS WriteChargerRegister(UINT8 Register, UINT8 Value) {
  return GuardedWriteRegister(VARIANT1_CHARGER_BUS, VARIANT1_CHARGER_ADDRESS, Register, Value);
}

// The PMIC accessors inside a table's single guard.
static UINT8 ReadRegisterUnguarded(UINT8 Register) {
  return UnguardedReadRegister(PMIC_I2C_BUS, VARIANT1_PMIC_ADDRESS, Register);
}

static EFI_STATUS WriteRegisterUnguarded(UINT8 Register, UINT8 Value) {
  return UnguardedWriteRegister(PMIC_I2C_BUS, VARIANT1_PMIC_ADDRESS, Register, Value);
}

// Applies Count records to the PMIC under one guard. Always EFI_SUCCESS.
static EFI_STATUS ApplyRegisterTable(const REGISTER_SETTING *Table, UINT32 Count) {
  return GuardedApplyRegisterTable(Table, Count, ReadRegisterUnguarded, WriteRegisterUnguarded);
}
// The same for the variant's own, packed tables.
static EFI_STATUS ApplyRegisterTable(const PACKED_REGISTER_SETTING *Table, UINT32 Count) {
  return GuardedApplyPackedRegisterTable(Table, Count, ReadRegisterUnguarded, WriteRegisterUnguarded);
}

// ---- Initialisation ----

static EFI_STATUS InitInterrupts(VOID) {
  return ApplyRegisterTable(mVariant1InterruptSettings, REGISTER_SETTING_COUNT(mVariant1InterruptSettings));
}

// Bits 7..2 of Register := the low 6 bits of (Source - 51) / 2, rounded
// toward zero; bits 1..0 are kept.
static VOID WriteTrimField(UINT8 Register, UINT32 Source) {
  const UINT8 Old = ReadRegister(Register);
  const INT32 Q = ((INT32)Source - PMIC_TRIM_ZERO) / 2;
  (VOID) WriteRegister(Register, (UINT8)(((UINT32)(Q * 4) & 0xFF) | (Old & FIELD_KEPT_BITS)));
}

// Always EFI_SUCCESS; no step depends on the stepping.
static EFI_STATUS InitPlatform(VOID) {
  SidebandUpdate(SIDEBAND_PORT_POWER_UNIT, PU_REG_PMIC_CONTROL, PMIC_CONTROL_CLEAR, PMIC_CONTROL_SET);
  WriteMmio32(PLATFORM_REG_PMIC_ENABLE, ReadMmio32(PLATFORM_REG_PMIC_ENABLE) | PMIC_ENABLE_VARIANT1);

  const UINT32 Trim = SidebandRead(SIDEBAND_PORT_POWER_UNIT, PU_REG_PMIC_TRIM);
  WriteTrimField(PMIC_REG_FIELD_23, (Trim >> 24) & 0xFF);
  WriteTrimField(PMIC_REG_FIELD_22, (Trim >> 16) & 0xFF);

  (VOID) ReadMmio32(PLATFORM_REG_PMIC_MODE);
  WriteMmio32(PLATFORM_REG_PMIC_MODE, PMIC_MODE_VARIANT1);
  (VOID) ApplyRegisterTable(mVariant1PlatformSettings, REGISTER_SETTING_COUNT(mVariant1PlatformSettings));
  return EFI_SUCCESS;
}

// ---- Events (PMIC register 0x12) ----

// The A events of the event register (event_flags.h).
static EFI_STATUS GetEventsA(UINT8 *Events) { return ReadEventFlagsA(ReadRegister, PMIC_REG_EVENTS, Events); }

// The B events of the event register (event_flags.h).
static EFI_STATUS GetEventsB(UINT32 *Events) { return ReadEventFlagsB(ReadRegister, PMIC_REG_EVENTS, Events); }

static UINT16 GetEventWord(VOID) { return (UINT16)EventFlagsB(ReadRegister(PMIC_REG_EVENTS)); }

static VOID ClearEventsA(VOID) { (VOID) WriteRegister(PMIC_REG_EVENTS, EVENTS_A_ALL); }

static EFI_STATUS ClearEventsB(VOID) {
  (VOID) WriteRegister(PMIC_REG_EVENTS, EVENTS_B_ALL);
  return EFI_SUCCESS;
}

// The event byte when events are pending, read at TPL_HIGH_LEVEL (event_flags.h).
static EFI_STATUS PeekEvents(UINT64 *Events) { return PeekEventByte(ReadRegister, PMIC_REG_EVENTS, Events); }

// Acknowledges the pending events at TPL_HIGH_LEVEL; returns the event byte (event_flags.h).
static UINT8 TakeEvents(VOID) { return TakeEventByte(ReadRegister, WriteRegister, PMIC_REG_EVENTS); }

// ---- Status (PMIC registers 0x03 and 0x00) ----

// *Events := 0x04 for bit 4, OR 0x01 for bit 5. EFI_INVALID_PARAMETER for a
// NULL Events, else EFI_SUCCESS.
static EFI_STATUS GetEventsC(UINT32 *Events) {
  if (Events == nullptr) return EFI_INVALID_PARAMETER;
  const UINT8 R = ReadRegister(PMIC_REG_STATUS);
  *Events = 0;
  if ((R & STATUS_EVENT_C_A) != 0) *Events |= 0x04;
  if ((R & STATUS_VBUS) != 0) *Events |= 0x01;
  return EFI_SUCCESS;
}

static BOOLEAN IsVbusPresent(VOID) { return (ReadRegister(PMIC_REG_STATUS) & STATUS_VBUS) != 0 ? TRUE : FALSE; }

static BOOLEAN QueryStateA(VOID) { return (ReadRegister(PMIC_REG_STATUS) & STATUS_STATE_A) == 0 ? TRUE : FALSE; }

// *First := bits 7..6, *Second := bits 5..3 of register 0x00. EFI_SUCCESS.
static EFI_STATUS GetDeviceId(UINT8 *First, UINT8 *Second) {
  const UINT8 R = ReadRegister(PMIC_REG_DEVICE_ID);
  *First = (UINT8)(R >> DEVICE_ID_FIRST_SHIFT);
  *Second = (UINT8)((R >> DEVICE_ID_SECOND_SHIFT) & DEVICE_ID_SECOND_BITS);
  return EFI_SUCCESS;
}

// ---- ADC ----

// The 10-bit result of a register pair.
static UINT16 ReadResult(UINT8 HighRegister, UINT8 LowRegister) {
  const UINT8 High = ReadRegister(HighRegister);
  const UINT8 Low = ReadRegister(LowRegister);
  return (UINT16)(((High & ADC_RESULT_HIGH_BITS) << 8) | Low);
}

// Takes the waiting result and acknowledges it.
static UINT16 TakeAdcResult(VOID) {
  const UINT16 Result = ReadResult(PMIC_REG_ADC_RESULT_HIGH, PMIC_REG_ADC_RESULT_LOW);
  (VOID) WriteRegister(PMIC_REG_ADC_STATUS, ADC_STATUS_READY);
  return Result;
}

// Starts a conversion and waits for it; 0 when it does not complete within
// the bound, with the result registers left alone.
static UINT16 RunAdcConversion(VOID) {
  UINT8 Control = ReadRegister(PMIC_REG_ADC_CONTROL);
  (VOID) WriteRegister(PMIC_REG_ADC_CONTROL, (UINT8)(Control | ADC_CONTROL_ENABLE));
  Control = (UINT8)(ReadRegister(PMIC_REG_ADC_CONTROL) & ADC_CONTROL_MODE_CLEAR);
  (VOID) WriteRegister(PMIC_REG_ADC_CONTROL, Control);
  (VOID) WriteRegister(PMIC_REG_ADC_CONTROL, (UINT8)(Control | ADC_CONTROL_START));
  // A failed read ends the wait: a PMIC that does not answer has no result
  // to give, and each failed pass can cost a whole transaction's time-outs.
  TIMER_STOPWATCH Watch;
  StartStopwatch(&Watch);
  for (UINT32 Poll = 0; Poll < ADC_CONVERSION_POLLS; Poll++) {
    UINT8 Status = 0;
    if (ReadRegisterChecked(PMIC_REG_ADC_STATUS, &Status) != EFI_SUCCESS) return 0;
    if (ReadRegisterChecked(PMIC_REG_ADC_CONTROL, &Control) != EFI_SUCCESS) return 0;
    if ((Status & ADC_STATUS_READY) != 0 && (Control & ADC_CONTROL_START) == 0) return TakeAdcResult();
    if (StopwatchElapsedMicroseconds(&Watch) >= ADC_CONVERSION_BUDGET_US) return 0;
  }
  return 0;
}

// A waiting result if there is one, else a fresh conversion (0 when it
// does not complete).
static UINT16 ReadAdcRaw(VOID) {
  if ((ReadRegister(PMIC_REG_ADC_STATUS) & ADC_STATUS_READY) != 0) return TakeAdcResult();
  return RunAdcConversion();
}

// The battery voltage in millivolts: the reading less the calibration
// offset, corrected by the calibration gain, at 4.6875 mV per count.
static UINT16 GetBatteryVoltage(VOID) {
  (VOID) ReadRegister(PMIC_REG_ADC_REFERENCE);
  (VOID) WriteRegister(PMIC_REG_ADC_REFERENCE, ADC_REFERENCE_ON);
  const UINT8 Calibration = ReadRegister(PMIC_REG_ADC_CALIBRATION);
  mAdcCalOffset = (UINT8)(Calibration >> 4);
  mAdcCalGain = (INT8)((Calibration & 0x08) != 0 ? (INT32)(Calibration & 0x0F) - 16 : (INT32)(Calibration & 0x0F));

  const UINT16 Raw = ReadAdcRaw();
  // A reading below the offset is a voltage at the bottom of the range, not a
  // wrapped difference near 65536: it counts as 0.
  const INT32 D = Raw > mAdcCalOffset ? (INT32)Raw - mAdcCalOffset : 0;
  const INT32 G = ADC_GAIN_UNIT - ADC_GAIN_STEP * mAdcCalGain;
  const INT32 P = D * G;
  const INT32 Q = P > 0 ? (P + ADC_GAIN_UNIT / 2) / ADC_GAIN_UNIT : (P - ADC_GAIN_UNIT / 2) / ADC_GAIN_UNIT;
  return (UINT16)(Q * ADC_MILLIVOLTS_NUMERATOR / ADC_MILLIVOLTS_DENOMINATOR);
}

// Starts a battery-identification conversion and accepts the battery when
// the reading is below 896.
static BOOLEAN IsBatteryIdValid(VOID) {
  // Only this variant's PMIC measures the identification; without a reading
  // there is nothing to accept, so another PMIC type gives FALSE.
  if (mPmicType != VARIANT1_PMIC_TYPE) return FALSE;
  if (WriteRegister(PMIC_REG_ADC_CONTROL, ADC_CONTROL_BATTERY_ID) != EFI_SUCCESS) return FALSE;
  // A conversion that never completes, or a PMIC that stops answering,
  // leaves no reading to accept: FALSE.
  TIMER_STOPWATCH Watch;
  StartStopwatch(&Watch);
  for (UINT32 Poll = 0;; Poll++) {
    UINT8 Control = 0;
    if (ReadRegisterChecked(PMIC_REG_ADC_CONTROL, &Control) != EFI_SUCCESS) return FALSE;
    if ((Control & ADC_CONTROL_START) == 0) break;
    if (Poll + 1 == BATTERY_ID_POLLS) return FALSE;
    if (StopwatchElapsedMicroseconds(&Watch) >= ADC_CONVERSION_BUDGET_US) return FALSE;
  }
  return ReadResult(PMIC_REG_BATTERY_ID_HIGH, PMIC_REG_BATTERY_ID_LOW) < BATTERY_ID_LIMIT ? TRUE : FALSE;
}

// ---- Counters (least significant byte read first; a failed read gives 0xFF) ----

// The Count registers from Base (most significant) on, read from the last one back.
static UINT32 ReadCounter(UINT8 Base, UINT8 Count) {
  UINT32 Value = 0;
  for (UINT8 Index = 0; Index < Count; Index++) {
    Value |= (UINT32)ReadRegister((UINT8)(Base + Count - 1 - Index)) << (8 * Index);
  }
  return Value;
}

static UINT32 ReadCounter32(VOID) { return ReadCounter(PMIC_REG_COUNTER32_0, 4); }
static UINT32 ReadCounter24(VOID) { return ReadCounter(PMIC_REG_COUNTER24_0, 3); }

// Writes 0x59 to register 0x27 until bits 6..0 read it back. EFI_SUCCESS,
// or EFI_TIMEOUT after 20 attempts without a match.
static EFI_STATUS WriteVerifySetting(VOID) {
  // A read-back that fails ends the attempts: the PMIC is not answering.
  for (UINT32 Attempt = 0; Attempt < VERIFY_ATTEMPTS; Attempt++) {
    (VOID) WriteRegister(PMIC_REG_VERIFY, VERIFY_VALUE);
    UINT8 Value = 0;
    if (ReadRegisterChecked(PMIC_REG_VERIFY, &Value) != EFI_SUCCESS) return EFI_TIMEOUT;
    if ((Value & VERIFY_COMPARED_BITS) == VERIFY_VALUE) return EFI_SUCCESS;
  }
  return EFI_TIMEOUT;
}

// ---- Charger ----

// Always EFI_SUCCESS.
static EFI_STATUS InitCharger(VOID) {
  static const UINT8 Settings[] = {0x35, 0x1A, 0x80, 0x11, 0xD6, 0x8C};  // charger registers 0x00..0x05
  for (UINT8 Register = 0; Register < sizeof(Settings); Register++) {
    (VOID) WriteChargerRegister(Register, Settings[Register]);
  }
  (VOID) WriteRegister(PMIC_REG_CHARGER_CONTROL, CHARGER_CONTROL_RESET);
  (VOID) WriteRegister(PMIC_REG_CHARGER_CONTROL, CHARGER_CONTROL_ON);
  return EFI_SUCCESS;
}

// *Type := the charger type of bits 7..6 of charger register 0x08 (field 1,
// 2, 3 give types 3, 1, 2). FALSE, with *Type 0, when the field is 0.
static BOOLEAN DetectChargerType(UINT8 *Type) {
  static const UINT8 TypeOfField[] = {0, 3, 1, 2};
  const UINT8 Field = (UINT8)(ReadChargerRegister(CHARGER_REG_TYPE) >> TYPE_FIELD_SHIFT);
  *Type = TypeOfField[Field];
  return Field != 0 ? TRUE : FALSE;
}

// Sets the charger's input register for the detected type; type 0 leaves it
// alone. Setting is not used. Always EFI_SUCCESS.
static EFI_STATUS ConfigureChargerInput(UINT32 Setting) {
  (VOID) Setting;
  UINT8 Type = 0;
  (VOID) DetectChargerType(&Type);
  if (Type == 1) {
    const UINT8 Old = ReadChargerRegister(CHARGER_REG_INPUT);
    (VOID) WriteChargerRegister(CHARGER_REG_INPUT, (UINT8)((Old & INPUT_TYPE1_KEEP) | INPUT_TYPE1_SET));
  } else if (Type != 0) {
    const UINT8 Old = ReadChargerRegister(CHARGER_REG_INPUT);
    (VOID) WriteChargerRegister(CHARGER_REG_INPUT, (UINT8)((Old & INPUT_TYPE23_KEEP) | INPUT_TYPE23_SET));
  }
  return EFI_SUCCESS;
}

static constexpr PMIC_OPERATION mVariant1Operations[] = {
    {.ReadRegister = ReadRegister},
    {.WriteRegister = WriteRegister},
    {.InitInterrupts = InitInterrupts},
    {.InitPlatform = InitPlatform},
    {.ApplyRegisterTable = ApplyRegisterTable},
    {.GetEventsA = GetEventsA},
    {.GetEventsB = GetEventsB},
    {.GetEventsC = GetEventsC},
    {.IsVbusPresent = IsVbusPresent},
    {.ClearEventsB = ClearEventsB},
    {.ClearEventsA = ClearEventsA},
    {.GetEventWord = GetEventWord},
    {.QueryStateA = QueryStateA},
    {.GetBatteryVoltage = GetBatteryVoltage},
    {.GetDeviceId = GetDeviceId},
    {.IsBatteryIdValid = IsBatteryIdValid},
    {.WriteVerifySetting = WriteVerifySetting},
    {.InitCharger = InitCharger},
    {.DetectChargerType = DetectChargerType},
    {.PeekEvents = PeekEvents},
    {.ReadAdcRaw = ReadAdcRaw},
    {.ReadCounter32 = ReadCounter32},
    {.ReadCounter24 = ReadCounter24},
    {.ConfigureChargerInput = ConfigureChargerInput},
    {.TakeEvents = TakeEvents},
};

static constexpr PMIC_SLOT_CODES mVariant1Slots = {
    .ReadRegister = PMIC_SLOT_OWN,
    .WriteRegister = PMIC_SLOT_OWN,
    .ReadSecondaryRegister = PMIC_SLOT_EMPTY,
    .WriteSecondaryRegister = PMIC_SLOT_EMPTY,
    .PreInit = PMIC_STUB_SUCCESS,
    .InitGpio = PMIC_STUB_SUCCESS,
    .InitInterrupts = PMIC_SLOT_OWN,
    .InitMisc = PMIC_STUB_SUCCESS,
    .InitPlatform = PMIC_SLOT_OWN,
    .ApplyRegisterTable = PMIC_SLOT_OWN,
    .GetEventsA = PMIC_SLOT_OWN,
    .GetEventsB = PMIC_SLOT_OWN,
    .GetEventsC = PMIC_SLOT_OWN,
    .IsBatteryPresent = PMIC_STUB_TRUE,
    .IsDcInPresent = PMIC_STUB_TRUE,
    .IsVbusPresent = PMIC_SLOT_OWN,
    .ClearEventsB = PMIC_SLOT_OWN,
    .ClearEventsA = PMIC_SLOT_OWN,
    .ClearEventWord = PMIC_STUB_VOID,
    .GetEventWord = PMIC_SLOT_OWN,
    .QueryStateA = PMIC_SLOT_OWN,
    .SaveAndMaskControl = PMIC_SLOT_EMPTY,
    .RestoreControl = PMIC_SLOT_EMPTY,
    .QueryStateB = PMIC_STUB_TRUE,
    .ApplyRevisionFixup = PMIC_SLOT_EMPTY,
    .ApplyProtectedSettings = PMIC_SLOT_EMPTY,
    .Reserved27 = PMIC_SLOT_EMPTY,
    .SetOutputControl = PMIC_STUB_SUCCESS_BYTE,
    .GetBatteryId = PMIC_STUB_SUCCESS_WORD,
    .GetBatteryVoltage = PMIC_SLOT_OWN,
    .GetStatusBits2 = PMIC_STUB_FALSE,
    .GetStatusBits4 = PMIC_STUB_FALSE,
    .GetDeviceId = PMIC_SLOT_OWN,
    .Reserved34 = PMIC_STUB_SUCCESS,
    .GetGaugeLevel = PMIC_STUB_SUCCESS_WORD,
    .IsBatteryIdValid = PMIC_SLOT_OWN,
    .WriteVerifySetting = PMIC_SLOT_OWN,
    .GetGaugeLevelRaw = PMIC_SLOT_EMPTY,
    .InitCharger = PMIC_SLOT_OWN,
    .DetectChargerType = PMIC_SLOT_OWN,
    .PeekEvents = PMIC_SLOT_OWN,
    .ReadAdcRaw = PMIC_SLOT_OWN,
    .ReadCounter32 = PMIC_SLOT_OWN,
    .ReadCounter24 = PMIC_SLOT_OWN,
    .ConfigureChargerInput = PMIC_SLOT_OWN,
    .TakeEvents = PMIC_SLOT_OWN,
    .IsGaugeIdle = PMIC_SLOT_EMPTY,
};
PMIC_OPS_STORAGE_CHECK(mVariant1Slots, mVariant1Operations);

constexpr PMIC_OPS_STORAGE mPmicOpsVariant1 = {
    .Header = {PMIC_I2C_BUS, VARIANT1_PMIC_ADDRESS, VARIANT1_PMIC_ADDRESS, 0, VARIANT1_PMIC_TYPE},
    .Own = mVariant1Operations,
    .Slots = PackPmicSlotCodes(mVariant1Slots),
};
