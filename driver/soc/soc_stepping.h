// The SoC stepping, from the revision byte of device 0:31.0.
#pragma once
#include "uefi/base_types.h"

// Reads the revision byte on every call. With R = revision AND 0xFC: 32 when
// bit 6 of R is set, otherwise 8 x R[5:4] + 4 x R[7] + R[3:2], 0 to 31.
UINT32 GetSocStepping(VOID);
