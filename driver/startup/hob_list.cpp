#include "startup/hob_list.h"

#include "startup/guid.h"

VOID *FindGuidHob(const EFI_GUID *Guid, VOID *HobStart) {
  UINT8 *Hob = static_cast<UINT8 *>(HobStart);
  for (;;) {
    const EFI_HOB_GENERIC_HEADER *Header = reinterpret_cast<const EFI_HOB_GENERIC_HEADER *>(Hob);
    if (Header->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST) return nullptr;
    // A length that cannot even cover a HOB header would make the walk loop
    // in place or run off into memory that is no HOB: treat it as the end.
    if (Header->HobLength < sizeof(EFI_HOB_GENERIC_HEADER)) return nullptr;
    if (Header->HobType == EFI_HOB_TYPE_GUID_EXTENSION) {
      // A GUID HOB too short to hold its name is just as malformed.
      if (Header->HobLength < sizeof(EFI_HOB_GUID_TYPE)) return nullptr;
      const EFI_HOB_GUID_TYPE *GuidHob = reinterpret_cast<const EFI_HOB_GUID_TYPE *>(Hob);
      if (CompareGuid(&GuidHob->Name, Guid)) return Hob;
    }
    Hob += Header->HobLength;
  }
}
