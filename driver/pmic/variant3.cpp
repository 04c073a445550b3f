// Variant 3: the PMIC answers on bus 6 at 0x6E (primary) and 0x5E
// (secondary); a companion device at 0x4F performs the battery-identification
// measurement, and four further devices take one setting each during the
// board initialisation. The operations call the one-byte register
// transactions directly; the PMIC bus semaphore is left to each transaction.
// A byte that is read and then used starts at 0, so a failed read yields 0.
#include "i2c/i2c_register_access.h"
#include "pmic/pmic_ops_storage.h"
#include "soc/hardware_access.h"
#include "soc/micro_delay.h"
#include "soc/soc_registers.h"
#include "startup/hob_list.h"
#include "startup/module_globals.h"
#include "startup/platform_info.h"

#define VARIANT3_PRIMARY_ADDRESS   0x6E
#define VARIANT3_SECONDARY_ADDRESS 0x5E
#define VARIANT3_COMPANION_ADDRESS 0x4F

// Primary registers.
#define PMIC_REG_MEASUREMENT_SETUP_A 0x02  // prepared before a battery-identification measurement
#define   MEASUREMENT_SETUP_A_VALUE    0xF7
#define PMIC_REG_MEASUREMENT_STATUS  0x08
#define   MEASUREMENT_DONE             0x02  // the whole byte reads this once the result stands
#define   MEASUREMENT_STATUS_CLEAR     0xFF  // write 1 to clear
#define PMIC_REG_MEASUREMENT_SETUP_B 0x15
#define   MEASUREMENT_SETUP_B_VALUE    0xFD
#define PMIC_REG_POWER_STATUS        0x1E
#define   POWER_STATUS_VBUS            0x01
#define PMIC_REG_EVENT_HIGH          0x20
#define PMIC_REG_EVENT_LOW           0x21
#define PMIC_REG_EVENTS_A            0x22
#define   EVENTS_CLEAR_ALL             0xFF  // write 1 to clear
#define PMIC_REG_STATE               0x27
#define   STATE_BIT                    0x10  // clear: the condition QueryStateA reports holds
#define   STATE_ACKNOWLEDGE            0x40  // written by TakeEvents before it reads the byte

// Secondary registers.
#define PMIC_SREG_CONTROL            0x07
#define   CONTROL_ENABLE               0x01  // set by the initialisation, read-modify-write
#define PMIC_SREG_BOARD8_CONTROL     0x17
#define   BOARD8_CONTROL_ENABLE        0x40
#define PMIC_SREG_FINAL_SETTING      0x1D
#define   FINAL_SETTING_VALUE          0x7E
// The indirect access window onto an inner register file.
#define PMIC_SREG_WINDOW_COMMAND     0x24
#define   WINDOW_COMMAND_WRITE         0x01  // the byte in 0x27 goes to the inner register
#define   WINDOW_COMMAND_READ          0x02  // the inner register's byte appears in 0x28
#define PMIC_SREG_WINDOW_TARGET      0x25
#define   WINDOW_TARGET_INNER          0x6B  // selects the inner register file
#define PMIC_SREG_WINDOW_REGISTER    0x26
#define PMIC_SREG_WINDOW_WRITE_DATA  0x27
#define PMIC_SREG_WINDOW_READ_DATA   0x28
// Inner registers that board 8 adjusts.
#define PMIC_IREG_BOARD8_A           0x05
#define   BOARD8_A_CLEAR               0x30  // bits 5 and 4 cleared
#define PMIC_IREG_BOARD8_B           0x01
#define   BOARD8_B_CLEAR               0x10  // bit 4 cleared ...
#define   BOARD8_B_SET                 0x20  // ... and bit 5 set
// Secondary 0x38 to 0x3A take fixed bytes, 0x3B the power unit's byte.
#define PMIC_SREG_POWER_UNIT_SETTING 0x38
#define PMIC_SREG_POWER_UNIT_BYTE    0x3B

// Companion registers.
#define COMPANION_REG_MEASUREMENT    0x02
#define   MEASUREMENT_START            0x10
#define COMPANION_REG_RESULT_HIGH    0x06  // bits 7..4: range; bits 3..0: code bits 11..8
#define COMPANION_REG_RESULT_LOW     0x07  // code bits 7..0

// Power-unit register whose top byte the PMIC receives in secondary 0x3B.
#define PU_REG_PMIC_BOARD_SETTING    0x137
#define   PMIC_BOARD_SETTING_SHIFT     24

// Boards with steps of their own.
#define BOARD_ID_8                   8   // inner registers set through the window
#define BOARD_ID_9                   9   // three further settings, as board 10
#define BOARD_ID_10                  10

// Pauses the PMIC needs between the steps of its sequences.
#define SETTLE_SHORT_US      5     // power-unit setting and control bit
#define SETTLE_US            50    // register settings and their read-back
#define SETTLE_WINDOW_US     100   // each step of an indirect access; board 9 and 10 settings
#define SETTLE_EVENT_US      500   // before each event clear and between the event reads
#define SETTLE_STATE_US      10    // around the state register
#define MEASUREMENT_STEP_US  2000  // each step of a battery-identification measurement
// The measurement is polled at most this often; each further attempt
// restarts it and costs 3 * MEASUREMENT_STEP_US, so a measurement that never
// completes is given up after 8 ms + 10 * 6 ms = 68 ms.
#define BATTERY_ID_ATTEMPTS  10
#define BATTERY_ID_CODE_HIGH_BITS 0x0F
#define BATTERY_ID_RANGE_SHIFT    4
#define BATTERY_ID_DIVISOR        1000000
#define BATTERY_ID_VALID_MIN      90
#define BATTERY_ID_VALID_MAX      110

typedef struct {
  UINT8 Register;
  UINT8 Value;
} VARIANT3_REGISTER_VALUE;

typedef struct {
  UINT8 Address;
  UINT8 Register;
  UINT8 Value;
} VARIANT3_DEVICE_SETTING;

static const VARIANT3_REGISTER_VALUE mVariant3Device4FSetting = {0xDF, 0x19};

// Written to the primary address in this order, each read back.
BYTE_DATA static const VARIANT3_REGISTER_VALUE mVariant3PmicSettings[] = {
    {0x0D, 0x80}, {0x12, 0xB0}, {0x13, 0x00}, {0x14, 0x1A}, {0x19, 0x60}, {0x25, 0x13}, {0x57, 0x01},
    {0x59, 0x01}, {0x5A, 0x01}, {0x5D, 0x01}, {0xC6, 0x3D}, {0x67, 0x01}, {0x3B, 0x38}, {0x3C, 0x38},
    {0x5F, 0x01}, {0x30, 0x4A}, {0x31, 0x4A}, {0x2C, 0x2B}, {0x2A, 0x1F},
};

// Secondary 0x38 onwards; the power unit's byte follows in 0x3B.
static const UINT8 mVariant3PowerUnitSettingPrefix[] = {0x00, 0x50, 0x02};
static_assert(PMIC_SREG_POWER_UNIT_SETTING + sizeof(mVariant3PowerUnitSettingPrefix) == PMIC_SREG_POWER_UNIT_BYTE);

// The four further devices each take this one setting.
static const UINT8 mVariant3FurtherDevices[] = {0x10, 0x18, 0x12, 0x1A};
static const VARIANT3_REGISTER_VALUE mVariant3FurtherDeviceSetting = {0x30, 0xD3};

// Boards 9 and 10, in this order.
static const VARIANT3_DEVICE_SETTING mVariant3Board9And10Settings[] = {
    {VARIANT3_PRIMARY_ADDRESS, 0xCD, 0x33},
    {VARIANT3_PRIMARY_ADDRESS, 0x9D, 0x02},
    {VARIANT3_COMPANION_ADDRESS, 0xCC, 0x2A},
};

// Factor per range of a battery-identification result; ranges without one give 0.
static const UINT32 BatteryIdScale[16] = {
    0, 260420, 130210, 65100, 32550, 16280, 8140, 4070, 2030, 0, 0, 0, 0, 0, 0, 0,
};

#define VARIANT3_COUNT(Array) (sizeof(Array) / sizeof((Array)[0]))

// The event word as InitPlatform found it, just before it cleared it.
static MODULE_DATA UINT8 mSavedEventHigh = 0;
static MODULE_DATA UINT8 mSavedEventLow = 0;

// ---- Register access ----

// Reads one register into *Value; on failure *Value is unchanged.
static EFI_STATUS ReadAt(UINT8 Address, UINT8 Register, UINT8 *Value) {
  return I2cReadRegister(PMIC_I2C_BUS, Address, Register, 1, Value);
}

// The register's byte, 0 when the read failed.
static UINT8 ReadByteAt(UINT8 Address, UINT8 Register) {
  UINT8 Value = 0;
  (VOID) ReadAt(Address, Register, &Value);
  return Value;
}

static EFI_STATUS WriteAt(UINT8 Address, UINT8 Register, UINT8 Value) {
  return I2cWriteRegister(PMIC_I2C_BUS, Address, Register, 1, &Value);
}

// Writes, then waits WaitUs; returns the write's status.
static EFI_STATUS WriteAndWait(UINT8 Address, UINT8 Register, UINT8 Value, UINTN WaitUs) {
  EFI_STATUS Status = WriteAt(Address, Register, Value);
  MicroDelay(WaitUs);
  return Status;
}

// Writes a setting, waits, reads it back (the byte is not used) and waits again.
static VOID WriteAndReadBack(UINT8 Address, const VARIANT3_REGISTER_VALUE *Setting) {
  (VOID) WriteAndWait(Address, Setting->Register, Setting->Value, SETTLE_US);
  (VOID) ReadByteAt(Address, Setting->Register);
  MicroDelay(SETTLE_US);
}

// Read-modify-write of a secondary register: reads, sets Bits, waits WaitUs,
// writes the result (also after a failed read, over 0) and waits again.
static VOID SetSecondaryBits(UINT8 Register, UINT8 Bits, UINTN WaitUs) {
  UINT8 Value = (UINT8)(ReadByteAt(VARIANT3_SECONDARY_ADDRESS, Register) | Bits);
  MicroDelay(WaitUs);
  (VOID) WriteAndWait(VARIANT3_SECONDARY_ADDRESS, Register, Value, WaitUs);
}

// ---- Indirect access window ----

// Selects the inner register file and register Register in the window.
static VOID SelectInnerRegister(UINT8 Register) {
  (VOID) WriteAndWait(VARIANT3_SECONDARY_ADDRESS, PMIC_SREG_WINDOW_TARGET, WINDOW_TARGET_INNER, SETTLE_WINDOW_US);
  (VOID) WriteAndWait(VARIANT3_SECONDARY_ADDRESS, PMIC_SREG_WINDOW_REGISTER, Register, SETTLE_WINDOW_US);
}

// The inner register's byte; 0 when the read of the window failed.
static UINT8 ReadInnerRegister(UINT8 Register) {
  SelectInnerRegister(Register);
  (VOID) WriteAndWait(VARIANT3_SECONDARY_ADDRESS, PMIC_SREG_WINDOW_COMMAND, WINDOW_COMMAND_READ, SETTLE_WINDOW_US);
  UINT8 Value = ReadByteAt(VARIANT3_SECONDARY_ADDRESS, PMIC_SREG_WINDOW_READ_DATA);
  MicroDelay(SETTLE_WINDOW_US);
  return Value;
}

// Writes Value to the inner register; returns the status of the command write.
static EFI_STATUS WriteInnerRegister(UINT8 Register, UINT8 Value) {
  SelectInnerRegister(Register);
  (VOID) WriteAndWait(VARIANT3_SECONDARY_ADDRESS, PMIC_SREG_WINDOW_WRITE_DATA, Value, SETTLE_WINDOW_US);
  return WriteAndWait(VARIANT3_SECONDARY_ADDRESS, PMIC_SREG_WINDOW_COMMAND, WINDOW_COMMAND_WRITE, SETTLE_US);
}

// Board 8's settings: two control bits, then two inner registers adjusted
// through the window. Returns the status of the last write, which no caller
// looks at; every step runs whatever the earlier ones did.
static EFI_STATUS ApplyBoard8Settings(VOID) {
  SetSecondaryBits(PMIC_SREG_CONTROL, CONTROL_ENABLE, SETTLE_US);
  SetSecondaryBits(PMIC_SREG_BOARD8_CONTROL, BOARD8_CONTROL_ENABLE, SETTLE_US);
  UINT8 Value = ReadInnerRegister(PMIC_IREG_BOARD8_A);
  (VOID) WriteInnerRegister(PMIC_IREG_BOARD8_A, (UINT8)(Value & ~BOARD8_A_CLEAR));
  Value = ReadInnerRegister(PMIC_IREG_BOARD8_B);
  return WriteInnerRegister(PMIC_IREG_BOARD8_B, (UINT8)((Value & ~BOARD8_B_CLEAR) | BOARD8_B_SET));
}

// ---- Events and status ----

// Reads the event byte straight into *Events. Returns the read's status
// (I2cReadRegister's); on failure *Events is unchanged.
static EFI_STATUS GetEventsA(UINT8 *Events) { return ReadAt(VARIANT3_PRIMARY_ADDRESS, PMIC_REG_EVENTS_A, Events); }

// Clears the events GetEventsA reports, after the PMIC's settling time.
static VOID ClearEventsA(VOID) {
  MicroDelay(SETTLE_EVENT_US);
  (VOID) WriteAt(VARIANT3_PRIMARY_ADDRESS, PMIC_REG_EVENTS_A, EVENTS_CLEAR_ALL);
}

// Clears both event registers in the PMIC; the saved word is kept.
static VOID ClearEventWord(VOID) {
  MicroDelay(SETTLE_EVENT_US);
  (VOID) WriteAndWait(VARIANT3_PRIMARY_ADDRESS, PMIC_REG_EVENT_HIGH, EVENTS_CLEAR_ALL, SETTLE_EVENT_US);
  (VOID) WriteAt(VARIANT3_PRIMARY_ADDRESS, PMIC_REG_EVENT_LOW, EVENTS_CLEAR_ALL);
}

// The event word InitPlatform saved (0 before it ran); no bus traffic.
static UINT16 GetEventWord(VOID) { return (UINT16)((mSavedEventHigh << 8) | mSavedEventLow); }

// FALSE also when the read failed.
static BOOLEAN IsVbusPresent(VOID) {
  return (ReadByteAt(VARIANT3_PRIMARY_ADDRESS, PMIC_REG_POWER_STATUS) & POWER_STATUS_VBUS) != 0;
}

// TRUE when bit 4 of the state register is clear, also when the read failed.
static BOOLEAN QueryStateA(VOID) {
  UINT8 State = ReadByteAt(VARIANT3_PRIMARY_ADDRESS, PMIC_REG_STATE);
  MicroDelay(SETTLE_STATE_US);
  return (State & STATE_BIT) == 0;
}

// Acknowledges the pending events and returns the state byte; 0 when its read failed.
static UINT8 TakeEvents(VOID) {
  (VOID) WriteAndWait(VARIANT3_PRIMARY_ADDRESS, PMIC_REG_STATE, STATE_ACKNOWLEDGE, SETTLE_STATE_US);
  UINT8 State = ReadByteAt(VARIANT3_PRIMARY_ADDRESS, PMIC_REG_STATE);
  MicroDelay(SETTLE_STATE_US);
  return State;
}

// ---- Battery identification ----

// Clears the completion flag and (re)starts the companion's measurement.
static VOID StartMeasurement(VOID) {
  (VOID) WriteAndWait(VARIANT3_PRIMARY_ADDRESS, PMIC_REG_MEASUREMENT_STATUS, MEASUREMENT_STATUS_CLEAR,
                      MEASUREMENT_STEP_US);
  (VOID) WriteAndWait(VARIANT3_COMPANION_ADDRESS, COMPANION_REG_MEASUREMENT, MEASUREMENT_START, MEASUREMENT_STEP_US);
}

// Measures the battery identification: code (12 bits) times the factor of
// the result's range, divided by 10^6. 0 when no measurement completed within
// BATTERY_ID_ATTEMPTS polls, when a poll read failed, or for a range without
// a factor. A failed read of a result byte counts as 0.
static UINT16 GetBatteryId(VOID) {
  (VOID) WriteAndWait(VARIANT3_PRIMARY_ADDRESS, PMIC_REG_MEASUREMENT_SETUP_B, MEASUREMENT_SETUP_B_VALUE,
                      MEASUREMENT_STEP_US);
  (VOID) WriteAndWait(VARIANT3_PRIMARY_ADDRESS, PMIC_REG_MEASUREMENT_SETUP_A, MEASUREMENT_SETUP_A_VALUE,
                      MEASUREMENT_STEP_US);
  StartMeasurement();

  UINT8 High = 0;
  UINT8 Low = 0;
  for (UINT32 Attempt = 0; Attempt < BATTERY_ID_ATTEMPTS; Attempt++) {
    UINT8 Status = 0;
    if (ReadAt(VARIANT3_PRIMARY_ADDRESS, PMIC_REG_MEASUREMENT_STATUS, &Status) != EFI_SUCCESS) break;
    MicroDelay(MEASUREMENT_STEP_US);
    if (Status == MEASUREMENT_DONE) {
      Low = ReadByteAt(VARIANT3_COMPANION_ADDRESS, COMPANION_REG_RESULT_LOW);
      MicroDelay(MEASUREMENT_STEP_US);
      High = ReadByteAt(VARIANT3_COMPANION_ADDRESS, COMPANION_REG_RESULT_HIGH);
      break;
    }
    StartMeasurement();
  }

  // At most 4095 * 260420, which fits in 32 bits.
  UINT32 Code = ((UINT32)(High & BATTERY_ID_CODE_HIGH_BITS) << 8) + Low;
  UINT32 Range = (UINT32)High >> BATTERY_ID_RANGE_SHIFT;
  return (UINT16)((Code * BatteryIdScale[Range]) / BATTERY_ID_DIVISOR);
}

// TRUE when a fresh measurement lies in 90..110; FALSE when it does not or none completed.
static BOOLEAN IsBatteryIdValid(VOID) {
  UINT16 BatteryId = GetBatteryId();
  return BatteryId >= BATTERY_ID_VALID_MIN && BatteryId <= BATTERY_ID_VALID_MAX;
}

// ---- Board initialisation ----

// The platform information handed over by the earlier boot phase, or NULL
// when there is no HOB list, no platform-information HOB in it, or one too
// short to hold BoardId, the only field read here.
static const PLATFORM_INFO *FindPlatformInfo(VOID) {
  if (mHobList == nullptr) return nullptr;
  return static_cast<const PLATFORM_INFO *>(
      FindGuidHobData(&mPlatformInfoHobGuid, mHobList, __builtin_offsetof(PLATFORM_INFO, BoardId) + 1));
}

// The whole board initialisation, every step in order whatever the bus did;
// the event word found at the end is saved for GetEventWord before the event
// registers are cleared. Always EFI_SUCCESS.
static EFI_STATUS InitPlatform(VOID) {
  // Without platform information the board is unknown: it gets the common
  // steps only, as any board without steps of its own does, since the
  // board-specific settings could misconfigure a board they were not made for.
  const PLATFORM_INFO *Info = FindPlatformInfo();
  const BOOLEAN Board8 = Info != nullptr && Info->BoardId == BOARD_ID_8;
  const BOOLEAN Board9Or10 =
      Info != nullptr && (Info->BoardId == BOARD_ID_9 || Info->BoardId == BOARD_ID_10);

  WriteAndReadBack(VARIANT3_COMPANION_ADDRESS, &mVariant3Device4FSetting);
  for (UINTN Index = 0; Index < VARIANT3_COUNT(mVariant3PmicSettings); Index++) {
    WriteAndReadBack(VARIANT3_PRIMARY_ADDRESS, &mVariant3PmicSettings[Index]);
  }

  const UINT8 PowerUnitSetting =
      (UINT8)(SidebandRead(SIDEBAND_PORT_POWER_UNIT, PU_REG_PMIC_BOARD_SETTING) >> PMIC_BOARD_SETTING_SHIFT);
  for (UINTN Index = 0; Index < VARIANT3_COUNT(mVariant3PowerUnitSettingPrefix); Index++) {
    (VOID) WriteAndWait(VARIANT3_SECONDARY_ADDRESS, (UINT8)(PMIC_SREG_POWER_UNIT_SETTING + Index),
                        mVariant3PowerUnitSettingPrefix[Index], SETTLE_SHORT_US);
  }
  (VOID) WriteAndWait(VARIANT3_SECONDARY_ADDRESS, PMIC_SREG_POWER_UNIT_BYTE, PowerUnitSetting, SETTLE_SHORT_US);

  SetSecondaryBits(PMIC_SREG_CONTROL, CONTROL_ENABLE, SETTLE_SHORT_US);
  if (Board8) (VOID) ApplyBoard8Settings();
  MicroDelay(SETTLE_SHORT_US);
  (VOID) WriteAt(VARIANT3_SECONDARY_ADDRESS, PMIC_SREG_FINAL_SETTING, FINAL_SETTING_VALUE);

  for (UINTN Index = 0; Index < VARIANT3_COUNT(mVariant3FurtherDevices); Index++) {
    MicroDelay(SETTLE_US);
    (VOID) WriteAt(mVariant3FurtherDevices[Index], mVariant3FurtherDeviceSetting.Register,
                   mVariant3FurtherDeviceSetting.Value);
  }
  if (Board9Or10) {
    for (UINTN Index = 0; Index < VARIANT3_COUNT(mVariant3Board9And10Settings); Index++) {
      MicroDelay(SETTLE_WINDOW_US);
      (VOID) WriteAt(mVariant3Board9And10Settings[Index].Address, mVariant3Board9And10Settings[Index].Register,
                     mVariant3Board9And10Settings[Index].Value);
    }
  }
  MicroDelay(SETTLE_US);
  MicroDelay(SETTLE_EVENT_US);

  // A failed read of the low byte discards the high byte too.
  UINT8 High = 0;
  UINT8 Low = 0;
  mSavedEventHigh = ReadAt(VARIANT3_PRIMARY_ADDRESS, PMIC_REG_EVENT_HIGH, &High) == EFI_SUCCESS ? High : 0;
  MicroDelay(SETTLE_EVENT_US);
  if (ReadAt(VARIANT3_PRIMARY_ADDRESS, PMIC_REG_EVENT_LOW, &Low) == EFI_SUCCESS) {
    mSavedEventLow = Low;
  } else {
    mSavedEventHigh = 0;
    mSavedEventLow = 0;
  }
  ClearEventWord();
  return EFI_SUCCESS;
}

static constexpr PMIC_OPERATION mVariant3Operations[] = {
    {.InitPlatform = InitPlatform},
    {.GetEventsA = GetEventsA},
    {.IsVbusPresent = IsVbusPresent},
    {.ClearEventsA = ClearEventsA},
    {.ClearEventWord = ClearEventWord},
    {.GetEventWord = GetEventWord},
    {.QueryStateA = QueryStateA},
    {.GetBatteryId = GetBatteryId},
    {.IsBatteryIdValid = IsBatteryIdValid},
    {.TakeEvents = TakeEvents},
};

static constexpr PMIC_SLOT_CODES mVariant3Slots = {
    .ReadRegister = PMIC_STUB_FALSE_READ,
    .WriteRegister = PMIC_STUB_SUCCESS_WRITE,
    .ReadSecondaryRegister = PMIC_STUB_FALSE_READ,
    .WriteSecondaryRegister = PMIC_STUB_SUCCESS_WRITE,
    .PreInit = PMIC_STUB_SUCCESS,
    .InitGpio = PMIC_STUB_SUCCESS,
    .InitInterrupts = PMIC_STUB_SUCCESS,
    .InitMisc = PMIC_STUB_SUCCESS,
    .InitPlatform = PMIC_SLOT_OWN,
    .ApplyRegisterTable = PMIC_STUB_SUCCESS_TABLE,
    .GetEventsA = PMIC_SLOT_OWN,
    .GetEventsB = PMIC_SLOT_EMPTY,
    .GetEventsC = PMIC_SLOT_EMPTY,
    .IsBatteryPresent = PMIC_STUB_TRUE,
    .IsDcInPresent = PMIC_STUB_TRUE,
    .IsVbusPresent = PMIC_SLOT_OWN,
    .ClearEventsB = PMIC_SLOT_EMPTY,
    .ClearEventsA = PMIC_SLOT_OWN,
    .ClearEventWord = PMIC_SLOT_OWN,
    .GetEventWord = PMIC_SLOT_OWN,
    .QueryStateA = PMIC_SLOT_OWN,
    .SaveAndMaskControl = PMIC_SLOT_EMPTY,
    .RestoreControl = PMIC_SLOT_EMPTY,
    .QueryStateB = PMIC_STUB_TRUE,
    .ApplyRevisionFixup = PMIC_STUB_SUCCESS,
    .ApplyProtectedSettings = PMIC_SLOT_EMPTY,
    .Reserved27 = PMIC_STUB_SUCCESS,
    .SetOutputControl = PMIC_STUB_SUCCESS_BYTE,
    .GetBatteryId = PMIC_SLOT_OWN,
    .GetBatteryVoltage = PMIC_STUB_SUCCESS_WORD,
    .GetStatusBits2 = PMIC_STUB_FALSE,
    .GetStatusBits4 = PMIC_STUB_FALSE,
    .GetDeviceId = PMIC_STUB_SUCCESS_OUT_BYTES,
    .Reserved34 = PMIC_STUB_SUCCESS,
    .GetGaugeLevel = PMIC_STUB_SUCCESS_WORD,
    .IsBatteryIdValid = PMIC_SLOT_OWN,
    .WriteVerifySetting = PMIC_SLOT_EMPTY,
    .GetGaugeLevelRaw = PMIC_SLOT_EMPTY,
    .InitCharger = PMIC_SLOT_EMPTY,
    .DetectChargerType = PMIC_SLOT_EMPTY,
    .PeekEvents = PMIC_SLOT_EMPTY,
    .ReadAdcRaw = PMIC_SLOT_EMPTY,
    .ReadCounter32 = PMIC_SLOT_EMPTY,
    .ReadCounter24 = PMIC_SLOT_EMPTY,
    .ConfigureChargerInput = PMIC_SLOT_EMPTY,
    .TakeEvents = PMIC_SLOT_OWN,
    .IsGaugeIdle = PMIC_SLOT_EMPTY,
};
PMIC_OPS_STORAGE_CHECK(mVariant3Slots, mVariant3Operations);

constexpr PMIC_OPS_STORAGE mPmicOpsVariant3 = {
    .Header = {PMIC_I2C_BUS, VARIANT3_SECONDARY_ADDRESS, VARIANT3_PRIMARY_ADDRESS, 0, 3},
    .Own = mVariant3Operations,
    .Slots = PackPmicSlotCodes(mVariant3Slots),
};
