#include "pmic/event_flags.h"

#define PMIC_READ_FAILED 0xFF

EFI_STATUS ReadEventFlagsA(PMIC_REGISTER_READ Read, UINT8 EventRegister, UINT8 *Events) {
  if (Events == nullptr) return EFI_INVALID_PARAMETER;
  *Events = 0;
  const UINT8 R = Read(EventRegister);
  if (R == PMIC_READ_FAILED) return EFI_DEVICE_ERROR;
  if ((R & PMIC_EVENT_A1) != 0) *Events |= 0x04;
  if ((R & PMIC_EVENT_A2) != 0) *Events |= 0x02;
  if ((R & PMIC_EVENT_A0) != 0) *Events |= 0x01;
  return EFI_SUCCESS;
}

UINT32 EventFlagsB(UINT8 Events) {
  UINT32 Flags = 0;
  if ((Events & PMIC_EVENT_B7) != 0) Flags |= 0x04;
  if ((Events & PMIC_EVENT_B6) != 0) Flags |= 0x10;
  if ((Events & PMIC_EVENT_B5) != 0) Flags |= 0x08;
  return Flags;
}
