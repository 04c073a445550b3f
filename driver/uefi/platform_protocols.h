// Interfaces of other platform firmware that the driver reads.
#pragma once
#include "uefi/base_types.h"

// The platform NVS area; its first member points to the area's bytes, which
// hold, among other things, the register bases of hidden I2C controllers.
#define NVS_AREA_PROTOCOL_GUID \
  { 0x074E1E48, 0x8132, 0x47A1, { 0x8C, 0x2C, 0x3F, 0x14, 0xAD, 0x9A, 0x66, 0xDC } }
typedef struct {
  VOID *Area;
} NVS_AREA_PROTOCOL;

// The platform policy; the driver reads one byte of it, at offset 16.
#define PLATFORM_POLICY_PROTOCOL_GUID \
  { 0x5BAB88BA, 0xE0E2, 0x4674, { 0xB6, 0xAD, 0xB8, 0x12, 0xF6, 0x88, 0x1C, 0xD6 } }
#define PLATFORM_POLICY_PMIC_BYTE_OFFSET 16
