#include "pmic/pmic_ops_storage.h"
#include "pmic/pmic_stubs.h"

// The common stubs, by code: each with the signature its code names.
static const PMIC_OPERATION mPmicStubs[PMIC_STUB_CODE_END - PMIC_STUB_SUCCESS] = {
    {.PreInit = StubSuccess<EFI_STATUS>},
    {.SetOutputControl = StubSuccess<EFI_STATUS, UINT8>},
    {.WriteRegister = StubSuccess<EFI_STATUS, UINT8, UINT8>},
    {.ApplyRegisterTable = StubSuccess<EFI_STATUS, const REGISTER_SETTING *, UINT32>},
    {.GetEventsA = StubSuccess<EFI_STATUS, UINT8 *>},
    {.GetDeviceId = StubSuccess<EFI_STATUS, UINT8 *, UINT8 *>},
    {.GetEventWord = StubSuccess<UINT16>},
    {.ReadRegister = StubFalse<UINT8, UINT8>},
    {.GetStatusBits2 = StubFalse<UINT8>},
    {.QueryStateA = StubTrue<>},
    {.ClearEventsA = StubVoid},
};

static const PMIC_OPS_STORAGE *const mPmicOpsStorage[] = {
    &mPmicOpsVariant0, &mPmicOpsVariant1, &mPmicOpsVariant2, &mPmicOpsVariant3, &mPmicOpsVariant4,
};

// The published table, filled from the selected variant's storage.
MODULE_DATA static PMIC_OPS mSelectedPmicOps;

const PMIC_OPS *SelectPmicOps(UINT8 PmicType) {
  if (PmicType >= sizeof(mPmicOpsStorage) / sizeof(mPmicOpsStorage[0])) {
    return nullptr;
  }
  const PMIC_OPS_STORAGE *Storage = mPmicOpsStorage[PmicType];
  const PMIC_OPERATION *Own = Storage->Own;
  UINT8 *Slot = (UINT8 *)&mSelectedPmicOps.ReadRegister;
  mSelectedPmicOps.Header = Storage->Header;
  for (UINTN Index = 0; Index < PMIC_OPS_SLOT_COUNT; Index++, Slot += sizeof(PMIC_OPERATION)) {
    const PMIC_SLOT_CODE Code = PmicSlotCode(Storage->Slots, Index);
    PMIC_OPERATION Operation = {};
    if (Code == PMIC_SLOT_OWN) {
      Operation = *Own++;
    } else if (Code != PMIC_SLOT_EMPTY) {
      Operation = mPmicStubs[Code - PMIC_STUB_SUCCESS];
    }
    // The slots are pointers of 47 different types; the operation's bytes
    // go into its slot whichever member it was stored under.
    __builtin_memcpy(Slot, &Operation, sizeof Operation);
  }
  return &mSelectedPmicOps;
}
