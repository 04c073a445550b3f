/*
 * Turns a PMIC event byte, fetched through the caller's accessor, into flag words or hands it on
 * raw. The flag forms test bit by bit, since output positions differ from register positions. The
 * raw forms touch the register at TPL_HIGH_LEVEL and drop back to the caller's level before
 * returning.
 */
#include "pmic/event_flags.h"

#include "startup/firmware_services.h"

#define PMIC_READ_FAILED 0xFF

EFI_STATUS ReadEventFlagsA(PMIC_REGISTER_READ Read, UINT8 EventRegister, UINT8 *Events) {
  if (Events == nullptr) return EFI_INVALID_PARAMETER;
  *Events = 0;
  const UINT8 R = Read(EventRegister);
  if (R == PMIC_READ_FAILED) return EFI_DEVICE_ERROR;
  // Bits are reordered, not copied: R = 0x02 gives 0x04, and R = 0x04 gives 0x02.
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

EFI_STATUS ReadEventFlagsB(PMIC_REGISTER_READ Read, UINT8 EventRegister, UINT32 *Events) {
  if (Events == nullptr) return EFI_INVALID_PARAMETER;
  *Events = EventFlagsB(Read(EventRegister));
  return EFI_SUCCESS;
}

EFI_STATUS PeekEventByte(PMIC_REGISTER_READ Read, UINT8 EventRegister, UINT64 *Events) {
  *Events = 0;
  const EFI_TPL Old = RaiseTaskPriority(TPL_HIGH_LEVEL);
  const UINT8 R = Read(EventRegister);
  RestoreTaskPriority(Old);
  if ((R & PMIC_EVENTS_PENDING) != 0) *Events = R;
  return EFI_SUCCESS;
}

UINT8 TakeEventByte(PMIC_REGISTER_READ Read, PMIC_REGISTER_WRITE Write, UINT8 EventRegister) {
  const EFI_TPL Old = RaiseTaskPriority(TPL_HIGH_LEVEL);
  // Read and write-back share one raised section, so no event notification can reach the register
  // between them.
  const UINT8 R = Read(EventRegister);
  (VOID) Write(EventRegister, R);
  RestoreTaskPriority(Old);
  return R;
}
