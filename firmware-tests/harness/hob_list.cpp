/*
 * Builds a small HOB list in a static buffer and swaps it into the configuration table in place of
 * the firmware's own. Installing first saves the firmware's pointer, then publishes the built list
 * or removes the entry; restoring publishes the saved pointer again. The restore therefore relies
 * on an earlier install, and the single buffer and single saved pointer allow one replacement at a
 * time. The buffer must stay untouched while its address is published.
 */
#include "hob_list.h"

#include "same_guid.h"
#include "uefi/hob.h"

namespace {

const EFI_GUID HOB_LIST = HOB_LIST_GUID;
const EFI_GUID PLATFORM_INFO_HOB = {0x1E2ACC41, 0xE26A, 0x483D, {0xAF, 0xC7, 0xA0, 0x56, 0xC3, 0x4E, 0x08, 0x7B}};
const EFI_GUID PRAM_HOB = {0x454DB25C, 0xE506, 0x4F90, {0xA6, 0xDF, 0x69, 0xE0, 0x22, 0x3E, 0x3F, 0x2B}};

using HandoffInfoHob = EFI_HOB_HANDOFF_INFO_TABLE;

constexpr UINT32 HANDOFF_TABLE_VERSION = 9;
constexpr UINT32 BOOT_WITH_FULL_CONFIGURATION = 0;
// The platform information is larger than the two bytes the driver reads;
// 170 bytes reach the PMIC type at offset 169.
constexpr UINTN PLATFORM_INFO_SIZE = 170;
constexpr UINTN PLATFORM_INFO_BOARD_ID_OFFSET = 2;
constexpr UINTN PLATFORM_INFO_PMIC_TYPE_OFFSET = 169;
constexpr UINTN PRAM_HOB_DATA_SIZE = 8;
constexpr UINTN HOB_ALIGNMENT = 8;  // HOB lengths are multiples of 8 in the PI standard

// Rounds up to the next multiple of 8: the platform information needs 24 + 170 = 194 bytes and
// takes 200, while the 24 + 8 = 32 bytes of the PRAM HOB stay as they are.
constexpr UINTN AlignHob(UINTN Length) { return (Length + HOB_ALIGNMENT - 1) & ~(HOB_ALIGNMENT - 1); }

// Room for the largest list a scenario can ask for.
constexpr UINTN HOB_LIST_CAPACITY = sizeof(HandoffInfoHob) +
                                    AlignHob(sizeof(EFI_HOB_GUID_TYPE) + PLATFORM_INFO_SIZE) +
                                    AlignHob(sizeof(EFI_HOB_GUID_TYPE) + PRAM_HOB_DATA_SIZE) +
                                    sizeof(EFI_HOB_GENERIC_HEADER);

alignas(8) UINT8 gHobList[HOB_LIST_CAPACITY];
// Null means that the firmware had no entry, and RestoreHobList then removes ours.
VOID *gFirmwareHobList;

void SetHeader(UINT8 *Hob, UINT16 Type, UINTN Length) {
  auto *Header = reinterpret_cast<EFI_HOB_GENERIC_HEADER *>(Hob);
  Header->HobType = Type;
  Header->HobLength = static_cast<UINT16>(Length);
  Header->Reserved = 0;
}

// Appends a GUID HOB with DataSize zero bytes of data; returns its data.
UINT8 *AppendGuidHob(UINTN &Used, const EFI_GUID &Name, UINTN DataSize) {
  UINT8 *Hob = gHobList + Used;
  const UINTN Length = AlignHob(sizeof(EFI_HOB_GUID_TYPE) + DataSize);
  // Clears the padding as well as the data, so bytes the scenario does not set read as zero.
  for (UINTN Index = 0; Index < Length; ++Index) {
    Hob[Index] = 0;
  }
  SetHeader(Hob, EFI_HOB_TYPE_GUID_EXTENSION, Length);
  reinterpret_cast<EFI_HOB_GUID_TYPE *>(Hob)->Name = Name;
  Used += Length;
  return Hob + sizeof(EFI_HOB_GUID_TYPE);
}

VOID *BuildHobList(const Scenario &Setup) {
  // The hand-off HOB's space is skipped here and filled last, because it needs the address of the
  // end HOB.
  UINTN Used = sizeof(HandoffInfoHob);
  if (Setup.PlatformInfoPresent) {
    UINT8 *Data = AppendGuidHob(Used, PLATFORM_INFO_HOB, PLATFORM_INFO_SIZE);
    Data[PLATFORM_INFO_BOARD_ID_OFFSET] = Setup.BoardId;
    Data[PLATFORM_INFO_PMIC_TYPE_OFFSET] = Setup.PmicType;
  }
  if (Setup.PramHobPresent) {
    UINT8 *Data = AppendGuidHob(Used, PRAM_HOB, PRAM_HOB_DATA_SIZE);
    for (UINTN Index = 0; Index < PRAM_HOB_DATA_SIZE; ++Index) {
      // Stored little-endian: a base of 0x80000000 puts 0x80 in byte 3 and zero in the others.
      Data[Index] = static_cast<UINT8>(Setup.PramBase >> (8 * Index));
    }
  }
  UINT8 *End = gHobList + Used;
  SetHeader(End, EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof(EFI_HOB_GENERIC_HEADER));

  auto *Handoff = reinterpret_cast<HandoffInfoHob *>(gHobList);
  *Handoff = HandoffInfoHob{};
  // Must follow the assignment above, which zeroes the header too.
  SetHeader(gHobList, EFI_HOB_TYPE_HANDOFF, sizeof(HandoffInfoHob));
  Handoff->Version = HANDOFF_TABLE_VERSION;
  Handoff->BootMode = BOOT_WITH_FULL_CONFIGURATION;
  Handoff->EfiEndOfHobList = reinterpret_cast<UINT64>(End);
  return gHobList;
}

}  // namespace

EFI_STATUS InstallScenarioHobList(EFI_SYSTEM_TABLE *SystemTable, const Scenario &Setup) {
  gFirmwareHobList = nullptr;
  for (UINTN Index = 0; Index < SystemTable->NumberOfTableEntries; ++Index) {
    if (SameGuid(SystemTable->ConfigurationTable[Index].VendorGuid, HOB_LIST)) {
      gFirmwareHobList = SystemTable->ConfigurationTable[Index].VendorTable;
      break;
    }
  }
  VOID *List = Setup.HobListPresent ? BuildHobList(Setup) : nullptr;
  EFI_STATUS Status = SystemTable->BootServices->InstallConfigurationTable(&HOB_LIST, List);
  return List == nullptr && Status == EFI_NOT_FOUND ? EFI_SUCCESS : Status;
}

EFI_STATUS RestoreHobList(EFI_SYSTEM_TABLE *SystemTable) {
  // A null table pointer asks the firmware to remove the entry.
  EFI_STATUS Status = SystemTable->BootServices->InstallConfigurationTable(&HOB_LIST, gFirmwareHobList);
  return gFirmwareHobList == nullptr && Status == EFI_NOT_FOUND ? EFI_SUCCESS : Status;
}
