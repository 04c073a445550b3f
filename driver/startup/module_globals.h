// Module globals written once by LibraryConstructor and only read afterwards.
#pragma once
#include "startup/platform_info.h"
#include "uefi/system_table.h"

typedef struct PMIC_OPS PMIC_OPS;

extern EFI_HANDLE            mImageHandle;
extern EFI_SYSTEM_TABLE     *mSystemTable;
extern EFI_BOOT_SERVICES    *mBootServices;
extern EFI_RUNTIME_SERVICES *mRuntimeServices;
extern VOID                 *mHobList;       // first HOB, or NULL when the firmware handed none over
extern PLATFORM_INFO        *mPlatformInfo;  // data of the platform-information HOB, or NULL
extern UINT8                 mPmicType;      // copy of PLATFORM_INFO.PmicType
extern const PMIC_OPS       *mPmicOps;       // the selected operations table, or NULL
