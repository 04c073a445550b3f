/*
 * Applies tables of register settings as read-modify-write steps through the caller's accessors.
 * Each record's new value is computed from the byte just read, so a later record for the same
 * register builds on what an earlier one wrote. Table order therefore matters.
 */
#include "pmic/register_setting.h"

BOOLEAN ComputeRegisterSetting(const REGISTER_SETTING *Setting, UINT8 Current, UINT8 *NewValue) {
  const UINT8 Mask = Setting->Mask;
  if (Mask == 0) return FALSE;
  switch (Setting->Operation) {
    // Bits outside Mask survive: Current 0xA5, Mask 0x0F and Value 0x3C give 0xA0 | 0x0C = 0xAC.
    case RegisterOpReplace: *NewValue = (UINT8)((Current & ~Mask) | (Setting->Value & Mask)); return TRUE;
    case RegisterOpAnd:     *NewValue = (UINT8)(Current & Mask & Setting->Value);             return TRUE;
    case RegisterOpOr:      *NewValue = (UINT8)(Current | (Mask & Setting->Value));           return TRUE;
    case RegisterOpClear:   *NewValue = (UINT8)(Current & ~Mask);                             return TRUE;
    default:                return FALSE;
  }
}

// One record: one read of its register and, unless it writes nothing, one write.
static VOID ApplyRegisterSetting(const REGISTER_SETTING *Setting, PMIC_REGISTER_READ Read, PMIC_REGISTER_WRITE Write) {
  const UINT8 Register = (UINT8)Setting->Register;
  const UINT8 Current = Read(Register);
  // Left unset when the computation returns FALSE (zero mask or unknown operation), so it may be
  // used only after TRUE.
  UINT8 NewValue;
  if (ComputeRegisterSetting(Setting, Current, &NewValue)) {
    (VOID) Write(Register, NewValue);
  }
}

EFI_STATUS ApplyRegisterSettings(const REGISTER_SETTING *Table, UINT32 Count, PMIC_REGISTER_READ Read,
                                 PMIC_REGISTER_WRITE Write) {
  for (UINT32 Index = 0; Index < Count; Index++) ApplyRegisterSetting(&Table[Index], Read, Write);
  return EFI_SUCCESS;
}

EFI_STATUS ApplyPackedRegisterSettings(const PACKED_REGISTER_SETTING *Table, UINT32 Count, PMIC_REGISTER_READ Read,
                                       PMIC_REGISTER_WRITE Write) {
  for (UINT32 Index = 0; Index < Count; Index++) {
    // Packed records carry no operation, so each is widened to a masked replace and shares the
    // path above.
    const REGISTER_SETTING Setting = {Table[Index].Register, RegisterOpReplace, Table[Index].Mask, Table[Index].Value, 0};
    ApplyRegisterSetting(&Setting, Read, Write);
  }
  return EFI_SUCCESS;
}
