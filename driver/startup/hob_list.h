#pragma once
#include "uefi/hob.h"

// Returns the first GUID-extension HOB named Guid, walking the list from
// HobStart (which must not be NULL), or NULL when the list ends first. The
// result is the HOB itself; its data starts 24 bytes further on.
// A malformed list ends the walk as "not found": see hob_list.cpp.
VOID *FindGuidHob(const EFI_GUID *Guid, VOID *HobStart);

// The data of the first GUID HOB named Guid when that HOB's length covers at
// least DataSize bytes of data; NULL when there is no such HOB or it is too
// short, so that no field is ever read from beyond its HOB.
VOID *FindGuidHobData(const EFI_GUID *Guid, VOID *HobStart, UINTN DataSize);
