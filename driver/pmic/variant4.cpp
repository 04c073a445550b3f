// Variant 4: only the power unit's PMIC register block is configured; the
// PMIC itself is never addressed over I2C.
#include "i2c/i2c_register_access.h"
#include "pmic/pmic_ops_storage.h"
#include "pmic/variant0.h"

// Supplies a PMIC operations record in which board initialisation is the one operation with code
// of its own. The slot table marks that operation as own and gives each other slot a stub code or
// the empty code. The record at the end joins the header, the own operation and the packed slot
// codes. No state is kept here between calls.
#define VARIANT4_POWER_UNIT_DEFAULT 0x000F0000

// Always EFI_SUCCESS, whatever the configuration did.
static EFI_STATUS InitPlatform(VOID) {
  // The argument has only bits 19 to 16 set. Nothing is taken back from the call, so the status
  // returned below carries no news of it.
  ConfigurePowerUnitForPmic(VARIANT4_POWER_UNIT_DEFAULT);
  return EFI_SUCCESS;
}

// Holds one entry per slot marked PMIC_SLOT_OWN below; variant 3 lists its entries in slot order
// too, so keep both tables in step.
static constexpr PMIC_OPERATION mVariant4Operations[] = {
    {.InitPlatform = InitPlatform},
};

// Unlike variant 3, TakeEvents is empty here, and the event, VBUS and battery-identification slots
// hold stubs.
static constexpr PMIC_SLOT_CODES mVariant4Slots = {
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
    .GetEventsA = PMIC_STUB_SUCCESS_OUT_BYTE,
    .GetEventsB = PMIC_SLOT_EMPTY,
    .GetEventsC = PMIC_SLOT_EMPTY,
    .IsBatteryPresent = PMIC_STUB_TRUE,
    .IsDcInPresent = PMIC_STUB_TRUE,
    .IsVbusPresent = PMIC_STUB_TRUE,
    .ClearEventsB = PMIC_SLOT_EMPTY,
    .ClearEventsA = PMIC_STUB_VOID,
    .ClearEventWord = PMIC_STUB_VOID,
    .GetEventWord = PMIC_STUB_SUCCESS_WORD,
    .QueryStateA = PMIC_STUB_TRUE,
    .SaveAndMaskControl = PMIC_SLOT_EMPTY,
    .RestoreControl = PMIC_SLOT_EMPTY,
    .QueryStateB = PMIC_STUB_TRUE,
    .ApplyRevisionFixup = PMIC_STUB_SUCCESS,
    .ApplyProtectedSettings = PMIC_SLOT_EMPTY,
    .Reserved27 = PMIC_STUB_SUCCESS,
    .SetOutputControl = PMIC_STUB_SUCCESS_BYTE,
    .GetBatteryId = PMIC_STUB_SUCCESS_WORD,
    .GetBatteryVoltage = PMIC_STUB_SUCCESS_WORD,
    .GetStatusBits2 = PMIC_STUB_FALSE,
    .GetStatusBits4 = PMIC_STUB_FALSE,
    .GetDeviceId = PMIC_STUB_SUCCESS_OUT_BYTES,
    .Reserved34 = PMIC_STUB_SUCCESS,
    .GetGaugeLevel = PMIC_STUB_SUCCESS_WORD,
    .IsBatteryIdValid = PMIC_STUB_FALSE,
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
PMIC_OPS_STORAGE_CHECK(mVariant4Slots, mVariant4Operations);

// The header puts 0x5E before 0x6E, the secondary-then-primary order that variant 3 spells out by
// name.
constexpr PMIC_OPS_STORAGE mPmicOpsVariant4 = {
    .Header = {PMIC_I2C_BUS, 0x5E, 0x6E, 0, 4},
    .Own = mVariant4Operations,
    .Slots = PackPmicSlotCodes(mVariant4Slots),
};
