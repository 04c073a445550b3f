// Platform information handed over by the earlier boot phase in a GUID HOB.
// The driver reads two bytes of it and treats the rest as opaque.
#pragma once
#include "uefi/base_types.h"

#define PLATFORM_INFO_HOB_GUID \
  { 0x1E2ACC41, 0xE26A, 0x483D, { 0xAF, 0xC7, 0xA0, 0x56, 0xC3, 0x4E, 0x08, 0x7B } }
// One copy for the start-up and the board initialisation that both look for the HOB.
extern const EFI_GUID mPlatformInfoHobGuid;

typedef struct {
  UINT8 Opaque0[2];
  UINT8 BoardId;         // board identifier
  UINT8 Opaque3[166];
  UINT8 PmicType;        // PMIC variant; 0 to 4 select an operations table
} PLATFORM_INFO;
static_assert(__builtin_offsetof(PLATFORM_INFO, BoardId) == 2);
static_assert(__builtin_offsetof(PLATFORM_INFO, PmicType) == 169);
