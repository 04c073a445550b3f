// Variant 0: the PMIC at 0x6E (primary) and 0x5E (secondary) on bus 6.
#pragma once
#include "pmic/register_setting.h"

// Writes the power unit's PMIC register block 0x104 to 0x10E: register 0x104
// receives DefaultValue when the platform policy byte is 0 (or no policy can
// be located), 0 when it is non-zero; 0x105 to 0x10E receive 0, the last of
// them clearing the PMIC bus semaphore. Eleven sideband writes, no read.
VOID ConfigurePowerUnitForPmic(UINT32 DefaultValue);

// Register tables, in the order the PMIC wants them; each bound is the
// record count the callers apply.
extern const PACKED_REGISTER_SETTING mVariant0PreInitSettingsA[13];
extern const PACKED_REGISTER_SETTING mVariant0PreInitSettingsB[31];
extern const PACKED_REGISTER_SETTING mVariant0InterruptSettings[16];
extern const PACKED_REGISTER_SETTING mVariant0MiscSettings[8];
extern const PACKED_REGISTER_SETTING mVariant0PlatformSettings[4];
