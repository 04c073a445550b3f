// The variables the table publication reads and keeps, and the setup data.
#pragma once
#include "uefi/base_types.h"

#define SETUP_VARIABLE_GUID \
  { 0xEC87D643, 0xEBA4, 0x4BB5, { 0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9 } }
#define PRAM_CONF_VARIABLE_GUID \
  { 0xECB54CD9, 0xE5AE, 0x4FDC, { 0xA9, 0x71, 0xE8, 0x77, 0x75, 0x60, 0x68, 0xF7 } }
// Names the persistent-RAM HOB and the two variables that remember the region.
#define PRAM_HOB_GUID \
  { 0x454DB25C, 0xE506, 0x4F90, { 0xA6, 0xDF, 0x69, 0xE0, 0x22, 0x3E, 0x3F, 0x2B } }

#define SETUP_VARIABLE_NAME     u"Setup"
#define PRAM_CONF_VARIABLE_NAME u"PRAM_Conf"
#define PRAM_BASE_VARIABLE_NAME u"PramBaseAddress"
#define PRAM_SIZE_VARIABLE_NAME u"PramSize"

#define SETUP_DATA_SIZE        616
#define PRAM_SIZE_SELECTOR_OFFSET 602  // ASCII digit choosing the persistent-RAM size
#define PRAM_CONF_BUFFER_SIZE  8

// The vendor GUID of "Setup", one copy for its reading and its writing back.
extern const EFI_GUID mSetupVariableGuid;

// The "Setup" variable as read at start-up; all zero when the read failed.
extern UINT8 mSetupData[SETUP_DATA_SIZE];
