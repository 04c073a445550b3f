// Variant 2: the PMIC with charger and fuel gauge at 0x34 on bus 6.
#pragma once
#include "pmic/register_setting.h"

// Register tables, in the order the PMIC wants them.
extern const PACKED_REGISTER_SETTING mVariant2PreInitSettings[];
extern const UINT32 mVariant2PreInitSettingsCount;
extern const PACKED_REGISTER_SETTING mVariant2GpioSettings[];
extern const UINT32 mVariant2GpioSettingsCount;
extern const PACKED_REGISTER_SETTING mVariant2InterruptSettings[];
extern const UINT32 mVariant2InterruptSettingsCount;
// The battery curve, registers 0xC0..0xDF, for bit 0 of 0xFED8C438 set (1) or clear (0).
extern const PACKED_REGISTER_SETTING mVariant2CurveSettings1[];
extern const UINT32 mVariant2CurveSettings1Count;
extern const PACKED_REGISTER_SETTING mVariant2CurveSettings0[];
extern const UINT32 mVariant2CurveSettings0Count;
extern const PACKED_REGISTER_SETTING mVariant2PlatformSettings[];
extern const UINT32 mVariant2PlatformSettingsCount;
