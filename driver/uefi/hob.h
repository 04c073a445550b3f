// Hand-off blocks of the PI standard, as far as the driver reads them.
#pragma once
#include "uefi/base_types.h"

#define EFI_HOB_TYPE_HANDOFF            0x0001
#define EFI_HOB_TYPE_MEMORY_ALLOCATION  0x0002
#define EFI_HOB_TYPE_RESOURCE_DESCRIPTOR 0x0003
#define EFI_HOB_TYPE_GUID_EXTENSION     0x0004
#define EFI_HOB_TYPE_END_OF_HOB_LIST    0xFFFF

typedef struct {
  UINT16 HobType;
  UINT16 HobLength;  // bytes from this HOB's start to the next HOB's start
  UINT32 Reserved;
} EFI_HOB_GENERIC_HEADER;
static_assert(sizeof(EFI_HOB_GENERIC_HEADER) == 8);

typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_GUID               Name;
  // The HOB's data follows at offset 24.
} EFI_HOB_GUID_TYPE;
static_assert(sizeof(EFI_HOB_GUID_TYPE) == 24);

// The hand-off information HOB that opens a list built by the earlier boot
// phase; EfiEndOfHobList is the address of the list's end HOB.
typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
  UINT32                 Version;
  UINT32                 BootMode;
  UINT64                 EfiMemoryTop;
  UINT64                 EfiMemoryBottom;
  UINT64                 EfiFreeMemoryTop;
  UINT64                 EfiFreeMemoryBottom;
  UINT64                 EfiEndOfHobList;
} EFI_HOB_HANDOFF_INFO_TABLE;
static_assert(sizeof(EFI_HOB_HANDOFF_INFO_TABLE) == 56);

// Configuration-table entry under which the firmware hands over the HOB list.
#define HOB_LIST_GUID \
  { 0x7739F24C, 0x93D7, 0x11D4, { 0x9A, 0x3A, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D } }
