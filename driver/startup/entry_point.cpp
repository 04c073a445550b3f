#include "startup/entry_point.h"

#include "acpi/table_publication.h"
#include "acpi/table_templates.h"
#include "i2c/i2c_controllers.h"
#include "pmic/pmic_ops.h"
#include "startup/guid.h"
#include "startup/hob_list.h"
#include "startup/module_globals.h"

static const EFI_GUID mHobListGuid = HOB_LIST_GUID;
const EFI_GUID mPlatformInfoHobGuid = PLATFORM_INFO_HOB_GUID;

VOID LibraryConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  mSystemTable = SystemTable;
  mBootServices = SystemTable->BootServices;
  mRuntimeServices = SystemTable->RuntimeServices;
  mImageHandle = ImageHandle;
  mHobList = nullptr;

  // A count without a table to go with it is no configuration table: no HOB list.
  const UINTN Entries = SystemTable->ConfigurationTable != nullptr ? SystemTable->NumberOfTableEntries : 0;
  for (UINTN Index = 0; Index < Entries; Index++) {
    EFI_CONFIGURATION_TABLE *Entry = &SystemTable->ConfigurationTable[Index];
    if (CompareGuid(&Entry->VendorGuid, &mHobListGuid)) {
      mHobList = Entry->VendorTable;
      break;
    }
  }

  // A platform-information HOB too short to hold PmicType counts as absent:
  // the byte would come from the next HOB or from beyond the list.
  if (mHobList != nullptr) {
    mPlatformInfo = static_cast<PLATFORM_INFO *>(FindGuidHobData(&mPlatformInfoHobGuid, mHobList, sizeof(PLATFORM_INFO)));
  }

  // Without platform information there is no PMIC type to read: mPmicType
  // keeps its load value and no operations table is chosen.
  if (mPlatformInfo == nullptr) return;
  mPmicType = mPlatformInfo->PmicType;
  // A type without a table leaves mPmicOps NULL.
  mPmicOps = SelectPmicOps(mPmicType);
}

extern "C" EFI_STATUS EFIAPI DriverEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  // The load values of the templates and controller records are kept packed.
  LoadTableTemplates();
  LoadIoDeviceRecords();
  LibraryConstructor(ImageHandle, SystemTable);
  return PublishPlatformTables(ImageHandle, SystemTable);
}
