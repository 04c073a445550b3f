// Variant 4: only the power unit's PMIC register block is configured; the
// PMIC itself is never addressed over I2C.
#include "i2c/i2c_register_access.h"
#include "pmic/pmic_ops.h"
#include "pmic/pmic_stubs.h"
#include "pmic/variant0.h"

#define VARIANT4_POWER_UNIT_DEFAULT 0x000F0000

// Always EFI_SUCCESS, whatever the configuration did.
static EFI_STATUS InitPlatform(VOID) {
  ConfigurePowerUnitForPmic(VARIANT4_POWER_UNIT_DEFAULT);
  return EFI_SUCCESS;
}

const PMIC_OPS mPmicOpsVariant4 = {
    .Header = {PMIC_I2C_BUS, 0x5E, 0x6E, 0, 4},
    .ReadRegister = StubFalse<UINT8, UINT8>,
    .WriteRegister = StubSuccess<EFI_STATUS, UINT8, UINT8>,
    .ReadSecondaryRegister = StubFalse<UINT8, UINT8>,
    .WriteSecondaryRegister = StubSuccess<EFI_STATUS, UINT8, UINT8>,
    .PreInit = StubSuccess<EFI_STATUS>,
    .InitGpio = StubSuccess<EFI_STATUS>,
    .InitInterrupts = StubSuccess<EFI_STATUS>,
    .InitMisc = StubSuccess<EFI_STATUS>,
    .InitPlatform = InitPlatform,
    .ApplyRegisterTable = StubSuccess<EFI_STATUS, const REGISTER_SETTING *, UINT32>,
    .GetEventsA = StubSuccess<EFI_STATUS, UINT8 *>,
    .GetEventsB = nullptr,
    .GetEventsC = nullptr,
    .IsBatteryPresent = StubTrue<>,
    .IsDcInPresent = StubTrue<>,
    .IsVbusPresent = StubTrue<>,
    .ClearEventsB = nullptr,
    .ClearEventsA = StubVoid,
    .ClearEventWord = StubVoid,
    .GetEventWord = StubSuccess<UINT16>,
    .QueryStateA = StubTrue<>,
    .SaveAndMaskControl = nullptr,
    .RestoreControl = nullptr,
    .QueryStateB = StubTrue<>,
    .ApplyRevisionFixup = StubSuccess<EFI_STATUS>,
    .ApplyProtectedSettings = nullptr,
    .Reserved27 = StubSuccess<EFI_STATUS>,
    .SetOutputControl = StubSuccess<EFI_STATUS, UINT8>,
    .GetBatteryId = StubSuccess<UINT16>,
    .GetBatteryVoltage = StubSuccess<UINT16>,
    .GetStatusBits2 = StubFalse<UINT8>,
    .GetStatusBits4 = StubFalse<UINT8>,
    .GetDeviceId = StubSuccess<EFI_STATUS, UINT8 *, UINT8 *>,
    .Reserved34 = StubSuccess<EFI_STATUS>,
    .GetGaugeLevel = StubSuccess<UINT16>,
    .IsBatteryIdValid = StubFalse<BOOLEAN>,
    .WriteVerifySetting = nullptr,
    .GetGaugeLevelRaw = nullptr,
    .InitCharger = nullptr,
    .DetectChargerType = nullptr,
    .PeekEvents = nullptr,
    .ReadAdcRaw = nullptr,
    .ReadCounter32 = nullptr,
    .ReadCounter24 = nullptr,
    .ConfigureChargerInput = nullptr,
    .TakeEvents = nullptr,
    .IsGaugeIdle = nullptr,
};
