#include "pmic/pmic_ops.h"

const PMIC_OPS *SelectPmicOps(UINT8 PmicType) {
  switch (PmicType) {
    case 0: return &mPmicOpsVariant0;
    case 1: return &mPmicOpsVariant1;
    case 2: return &mPmicOpsVariant2;
    case 3: return &mPmicOpsVariant3;
    case 4: return &mPmicOpsVariant4;
    default: return nullptr;
  }
}
