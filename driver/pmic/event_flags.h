// The event byte of the PMICs of variants 1 and 2 (register 0x12 of the one,
// 0x02 of the other): the flag words their operations report it as, and its
// reading and acknowledging at TPL_HIGH_LEVEL.
#pragma once
#include "pmic/register_setting.h"

// Event register bits.
#define PMIC_EVENT_A0  0x01
#define PMIC_EVENT_A1  0x02
#define PMIC_EVENT_A2  0x04
#define PMIC_EVENT_B5  0x20
#define PMIC_EVENT_B6  0x40
#define PMIC_EVENT_B7  0x80
#define PMIC_EVENTS_PENDING 0x0F  // PeekEventByte reports the byte when one of these is set

// Reads the event register through Read. *Events := bits 1, 2, 0 as the flags
// 0x04, 0x02, 0x01. EFI_INVALID_PARAMETER for a NULL Events, before any access;
// EFI_DEVICE_ERROR, with *Events 0, when the read failed (0xFF).
EFI_STATUS ReadEventFlagsA(PMIC_REGISTER_READ Read, UINT8 EventRegister, UINT8 *Events);

// Bits 7, 6, 5 of an event byte as the flags 0x04, 0x10, 0x08.
UINT32 EventFlagsB(UINT8 Events);

// Reads the event register through Read. *Events := EventFlagsB of the byte
// (a failed read gives 0xFF). EFI_INVALID_PARAMETER for a NULL Events, before
// any access; else EFI_SUCCESS.
EFI_STATUS ReadEventFlagsB(PMIC_REGISTER_READ Read, UINT8 EventRegister, UINT32 *Events);

// Reads the event register at TPL_HIGH_LEVEL, so that no event notification
// runs meanwhile, and restores the level. *Events := the byte when one of its
// bits 3..0 is set, else 0. Always EFI_SUCCESS.
EFI_STATUS PeekEventByte(PMIC_REGISTER_READ Read, UINT8 EventRegister, UINT64 *Events);

// Reads the event register and writes the byte back, acknowledging what it
// holds, at TPL_HIGH_LEVEL; returns the byte read.
UINT8 TakeEventByte(PMIC_REGISTER_READ Read, PMIC_REGISTER_WRITE Write, UINT8 EventRegister);
