#include "acpi/pram_configuration.h"

#include "acpi/platform_variables.h"
#include "acpi/table_templates.h"
#include "startup/firmware_services.h"
#include "startup/hob_list.h"
#include "startup/module_globals.h"

static const EFI_GUID mPramConfVariableGuid = PRAM_CONF_VARIABLE_GUID;
static const EFI_GUID mPramHobGuid = PRAM_HOB_GUID;

// Selector bytes: ASCII digits.
#define PRAM_SELECTOR_NONE  '0'
#define PRAM_SELECTOR_4MB   '1'
#define PRAM_SELECTOR_16MB  '2'
#define PRAM_SELECTOR_64MB  '3'

#define PRAM_SIZE_4MB       0x400000

// 4 MB, 16 MB, 64 MB: each selector gives four times the size of the one before.
static_assert(PRAM_SELECTOR_16MB == PRAM_SELECTOR_4MB + 1 && PRAM_SELECTOR_64MB == PRAM_SELECTOR_4MB + 2);
static UINT32 PramSizeForSelector(UINT8 Selector) {
  if (Selector < PRAM_SELECTOR_4MB || Selector > PRAM_SELECTOR_64MB) return 0;
  return (UINT32)PRAM_SIZE_4MB << (2 * (Selector - PRAM_SELECTOR_4MB));
}

// Writes the override selector into a fresh copy of "Setup". mSetupData
// itself keeps what was read at start-up.
static VOID WriteBackSetupSelector(UINT8 Selector) {
  UINT8 Setup[SETUP_DATA_SIZE];
  UINTN DataSize = SETUP_DATA_SIZE;
  EFI_STATUS Status = ReadVariable(SETUP_VARIABLE_NAME, &mSetupVariableGuid, &DataSize, Setup);
  // Only a complete read may be written back: anything else would store
  // bytes the read did not fill. The override still decides this boot.
  if (Status != EFI_SUCCESS || DataSize != SETUP_DATA_SIZE) return;
  Setup[PRAM_SIZE_SELECTOR_OFFSET] = Selector;
  (VOID) WriteVariable(SETUP_VARIABLE_NAME, &mSetupVariableGuid, SETUP_DATA_SIZE, Setup);
}

// The selector in use: the first byte of "PRAM_Conf" when it reads and differs
// from the setup byte (and then also written back into "Setup"), else the setup byte.
static UINT8 SettlePramSelector() {
  UINT8 Override[PRAM_CONF_BUFFER_SIZE] = {};
  UINTN DataSize = PRAM_CONF_BUFFER_SIZE;
  EFI_STATUS Status = ReadVariable(PRAM_CONF_VARIABLE_NAME, &mPramConfVariableGuid, &DataSize, Override);
  UINT8 SetupSelector = mSetupData[PRAM_SIZE_SELECTOR_OFFSET];
  // A read that delivered no byte has no first byte to use.
  if (Status != EFI_SUCCESS || DataSize == 0 || Override[0] == SetupSelector) return SetupSelector;
  WriteBackSetupSelector(Override[0]);
  return Override[0];
}

EFI_STATUS UpdatePlatformTable(EFI_ACPI_DESCRIPTION_HEADER *Table) {
  if (Table->Signature != PRAM_SIGNATURE) return EFI_SUCCESS;
  PRAM_TABLE *Pram = reinterpret_cast<PRAM_TABLE *>(Table);

  UINT8 Selector = SettlePramSelector();
  if (Selector == PRAM_SELECTOR_NONE) return EFI_SUCCESS;
  UINT32 Size = PramSizeForSelector(Selector);

  if (mHobList == nullptr) return EFI_SUCCESS;
  // A PRAM HOB too short to hold the base counts as no PRAM HOB.
  const UINT8 *BaseField = static_cast<const UINT8 *>(FindGuidHobData(&mPramHobGuid, mHobList, sizeof(UINT64)));
  if (BaseField == nullptr) return EFI_SUCCESS;
  UINT64 Base;
  __builtin_memcpy(&Base, BaseField, sizeof(Base));

  // Stored values start at zero, so a shorter variable compares zero-extended.
  UINT64 StoredBase = 0;
  UINTN DataSize = sizeof(StoredBase);
  EFI_STATUS BaseStatus = ReadVariable(PRAM_BASE_VARIABLE_NAME, &mPramHobGuid, &DataSize, &StoredBase);
  UINT32 StoredSize = 0;
  DataSize = sizeof(StoredSize);
  EFI_STATUS SizeStatus = ReadVariable(PRAM_SIZE_VARIABLE_NAME, &mPramHobGuid, &DataSize, &StoredSize);

  if (EFI_ERROR(BaseStatus) || EFI_ERROR(SizeStatus) || StoredBase != Base || StoredSize != Size) {
    // Not reported: the next boot finds the mismatch and writes again.
    (VOID) WriteVariable(PRAM_BASE_VARIABLE_NAME, &mPramHobGuid, sizeof(Base), &Base);
    (VOID) WriteVariable(PRAM_SIZE_VARIABLE_NAME, &mPramHobGuid, sizeof(Size), &Size);
  }

  Pram->RegionSize = Size;
  Pram->RegionBase = Base;
  return EFI_SUCCESS;
}
