#include "startup/hob_list.h"

#include "startup/guid.h"

// A HOB starts on an 8-byte boundary, so every length is a multiple of 8.
#define HOB_ALIGNMENT_MASK 0x7

// The end of the list as the hand-off information HOB states it, when the
// list starts with one: the address just past the end HOB's header. Zero
// when the list does not say, and the walk then relies on the end HOB alone.
static UINTN ListLimit(const UINT8 *HobStart) {
  const EFI_HOB_HANDOFF_INFO_TABLE *Handoff = reinterpret_cast<const EFI_HOB_HANDOFF_INFO_TABLE *>(HobStart);
  if (Handoff->Header.HobType != EFI_HOB_TYPE_HANDOFF) return 0;
  if (Handoff->Header.HobLength < sizeof(EFI_HOB_HANDOFF_INFO_TABLE)) return 0;
  return (UINTN)Handoff->EfiEndOfHobList + sizeof(EFI_HOB_GENERIC_HEADER);
}

VOID *FindGuidHob(const EFI_GUID *Guid, VOID *HobStart) {
  UINT8 *Hob = static_cast<UINT8 *>(HobStart);
  const UINTN Limit = ListLimit(Hob);
  for (;;) {
    // A HOB that would reach past the end the hand-off HOB states is not part
    // of the list: the walk has left it.
    if (Limit != 0 && (UINTN)Hob + sizeof(EFI_HOB_GENERIC_HEADER) > Limit) return nullptr;
    const EFI_HOB_GENERIC_HEADER *Header = reinterpret_cast<const EFI_HOB_GENERIC_HEADER *>(Hob);
    if (Header->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST) return nullptr;
    // A length that cannot even cover a HOB header would make the walk loop
    // in place or run off into memory that is no HOB; one that is not a
    // multiple of 8 would put the next header off its boundary. Either ends
    // the walk.
    if (Header->HobLength < sizeof(EFI_HOB_GENERIC_HEADER)) return nullptr;
    if ((Header->HobLength & HOB_ALIGNMENT_MASK) != 0) return nullptr;
    if (Limit != 0 && (UINTN)Hob + Header->HobLength > Limit) return nullptr;
    if (Header->HobType == EFI_HOB_TYPE_GUID_EXTENSION) {
      // A GUID HOB too short to hold its name is just as malformed.
      if (Header->HobLength < sizeof(EFI_HOB_GUID_TYPE)) return nullptr;
      const EFI_HOB_GUID_TYPE *GuidHob = reinterpret_cast<const EFI_HOB_GUID_TYPE *>(Hob);
      if (CompareGuid(&GuidHob->Name, Guid)) return Hob;
    }
    Hob += Header->HobLength;
  }
}

VOID *FindGuidHobData(const EFI_GUID *Guid, VOID *HobStart, UINTN DataSize) {
  UINT8 *Hob = static_cast<UINT8 *>(FindGuidHob(Guid, HobStart));
  if (Hob == nullptr) return nullptr;
  const EFI_HOB_GENERIC_HEADER *Header = reinterpret_cast<const EFI_HOB_GENERIC_HEADER *>(Hob);
  if (Header->HobLength - sizeof(EFI_HOB_GUID_TYPE) < DataSize) return nullptr;
  return Hob + sizeof(EFI_HOB_GUID_TYPE);
}
