/*
 * Holds the driver's shared state at its load values. Since 0 is also a valid PMIC type,
 * mPlatformInfo tells whether mPmicType was read.
 */
#include "startup/module_globals.h"

MODULE_DATA EFI_HANDLE            mImageHandle = nullptr;
MODULE_DATA EFI_SYSTEM_TABLE     *mSystemTable = nullptr;
MODULE_DATA EFI_BOOT_SERVICES    *mBootServices = nullptr;
MODULE_DATA EFI_RUNTIME_SERVICES *mRuntimeServices = nullptr;
MODULE_DATA VOID                 *mHobList = nullptr;
MODULE_DATA PLATFORM_INFO        *mPlatformInfo = nullptr;
MODULE_DATA UINT8                 mPmicType = 0;
MODULE_DATA const PMIC_OPS       *mPmicOps = nullptr;
