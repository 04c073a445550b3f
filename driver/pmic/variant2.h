// Variant 2: the PMIC with charger and fuel gauge at 0x34 on bus 6.
#pragma once
#include "pmic/register_setting.h"

// Register tables, in the order the PMIC wants them; each bound is the
// record count the callers apply.
extern const PACKED_REGISTER_SETTING mVariant2PreInitSettings[1];
extern const PACKED_REGISTER_SETTING mVariant2GpioSettings[1];
extern const PACKED_REGISTER_SETTING mVariant2InterruptSettings[1];
// The battery curve, registers 0xC0..0xDF, for bit 0 of 0xFED8C438 set (1) or clear (0).
extern const PACKED_REGISTER_SETTING mVariant2CurveSettings1[32];
extern const PACKED_REGISTER_SETTING mVariant2CurveSettings0[32];
extern const PACKED_REGISTER_SETTING mVariant2PlatformSettings[33];
