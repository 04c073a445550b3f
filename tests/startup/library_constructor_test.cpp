/*
 * Checks what LibraryConstructor leaves in the driver's module globals, following one chain:
 * configuration table to HOB list, HOB list to PLATFORM_INFO, its PMIC type to an operations
 * table. Two tests call the constructor directly on an edited copy of the system table; the others
 * describe the firmware in a Scenario, build a Platform from it and boot it. The globals outlive
 * each test, so a direct call must come after restoreDriverModuleData, while a boot starts from
 * the load values itself. The last test proves that for two boots in a row.
 */
#include <gtest/gtest.h>

#include "model/driver_image.h"
#include "model/firmware/hob_list_builder.h"
#include "model/platform.h"
#include "pmic/pmic_ops.h"
#include "startup/entry_point.h"
#include "startup/module_globals.h"
#include "tests/support/platform_test_support.h"
#include "uefi/hob.h"

namespace {

using model::HobListKind;
using model::Platform;
using model::Scenario;

constexpr EFI_GUID kHobListGuid = HOB_LIST_GUID;
constexpr EFI_GUID kPlatformInfoGuid = PLATFORM_INFO_HOB_GUID;
constexpr EFI_GUID kUnrelatedGuid = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};

// Zeroed PLATFORM_INFO bytes with only the two fields the constructor tests tell apart: the board
// at offset 2 and the PMIC type at offset 169. The offsets are written out rather than taken from
// the struct, so a shifted field shows up as a failure.
std::vector<std::uint8_t> platformInfo(std::uint8_t boardId, std::uint8_t pmicType) {
  std::vector<std::uint8_t> info(sizeof(PLATFORM_INFO), 0);
  info[2] = boardId;
  info[169] = pmicType;
  return info;
}

TEST(LibraryConstructor, RecordsTheServicePointersAndThePlatformInformation) {
  Scenario scenario;
  scenario.firmware.platformInfo = model::PlatformInfoHob{9, 3};
  Platform platform(scenario);
  platform.boot();
  EXPECT_EQ(mSystemTable, platform.firmware().systemTable());
  EXPECT_EQ(mBootServices, platform.firmware().systemTable()->BootServices);
  EXPECT_EQ(mRuntimeServices, platform.firmware().systemTable()->RuntimeServices);
  EXPECT_EQ(mImageHandle, platform.firmware().imageHandle());
  // An assertion rather than an expectation, because the next check dereferences the pointer.
  ASSERT_NE(mPlatformInfo, nullptr);
  EXPECT_EQ(mPlatformInfo->BoardId, 9);
  EXPECT_EQ(mPmicType, 3);
}

// The walk stops at the first HOB-list entry: entries after it are not looked at.
TEST(LibraryConstructor, TakesTheFirstHobListEntryOfTheConfigurationTable) {
  model::HobListBuilder first, second;
  first.guidHob(kPlatformInfoGuid, platformInfo(1, 1)).end();
  second.guidHob(kPlatformInfoGuid, platformInfo(2, 2)).end();
  Platform platform;  // for the service tables
  // A copy, so that the edited entry count and pointer stay out of the platform's own table.
  EFI_SYSTEM_TABLE table = *platform.firmware().systemTable();
  EFI_CONFIGURATION_TABLE entries[] = {
      {kUnrelatedGuid, nullptr}, {kHobListGuid, first.start()}, {kHobListGuid, second.start()}};
  table.NumberOfTableEntries = 3;
  table.ConfigurationTable = entries;

  // The platform is never booted here, so the globals may still hold what an earlier test left.
  model::restoreDriverModuleData();
  LibraryConstructor(platform.firmware().imageHandle(), &table);
  EXPECT_EQ(mHobList, first.start());
  EXPECT_EQ(mPmicType, 1);
}

TEST(LibraryConstructor, ANullConfigurationTableWithEntriesHoldsNoHobList) {
  Platform platform;  // for the service tables
  EFI_SYSTEM_TABLE table = *platform.firmware().systemTable();
  // The count stays at 3 on purpose: a loop guided by the count alone would read entries through
  // the null pointer.
  table.NumberOfTableEntries = 3;
  table.ConfigurationTable = nullptr;

  model::restoreDriverModuleData();
  LibraryConstructor(platform.firmware().imageHandle(), &table);
  EXPECT_EQ(mHobList, nullptr);
  EXPECT_EQ(mPlatformInfo, nullptr);
  EXPECT_EQ(mPmicOps, nullptr);
}

TEST(LibraryConstructor, PointsIntoTheFirstOfTwoPlatformInformationHobs) {
  model::HobListBuilder hobs;
  // Each HOB carries its own PMIC type (7, 4, 2), so the value found tells which one was used.
  hobs.guidHob(kUnrelatedGuid, platformInfo(7, 7)).guidHob(kPlatformInfoGuid, platformInfo(1, 4))
      .guidHob(kPlatformInfoGuid, platformInfo(2, 2)).end();
  Scenario scenario;
  scenario.firmware.hobList = HobListKind::Raw;
  scenario.firmware.rawHobList.assign(hobs.bytes().begin(), hobs.bytes().end());
  Platform platform(scenario);
  platform.boot();
  ASSERT_NE(mPlatformInfo, nullptr);
  // The pointer leads into the list itself, not to a copy: 24 header bytes and 176 of padded data
  // for the unrelated HOB, then the 24-byte header of the match, give offset 224.
  EXPECT_EQ(reinterpret_cast<UINT8 *>(mPlatformInfo) - static_cast<UINT8 *>(mHobList), 24 + 176 + 24);
  EXPECT_EQ(mPmicType, 4);
}

struct MissingInformationCase {
  const char *name;
  Scenario scenario;
};

// GoogleTest prints the parameter through this; without it a failure would show the struct's raw
// bytes.
void PrintTo(const MissingInformationCase &c, std::ostream *os) { *os << c.name; }


Scenario withoutHobList() {
  Scenario s;
  s.firmware.hobList = HobListKind::Absent;
  return s;
}
Scenario withoutPlatformInfo() {
  Scenario s;
  s.firmware.platformInfo.reset();
  return s;
}
Scenario withZeroLengthFirstHob() {
  Scenario s;
  s.firmware.hobList = HobListKind::Raw;
  // Adding this length to the position would stay on the same header forever, and no end HOB
  // follows to stop a walk that stepped over it.
  s.firmware.rawHobList = {0x04, 0x00, 0x00, 0x00, 0, 0, 0, 0};  // GUID HOB of length 0
  return s;
}

// Copies the bytes, so the caller's local builder may go away once the scenario is returned.
Scenario withRawList(model::HobListBuilder &hobs) {
  Scenario s;
  s.firmware.hobList = HobListKind::Raw;
  s.firmware.rawHobList.assign(hobs.bytes().begin(), hobs.bytes().end());
  return s;
}
// A platform-information HOB of 8 data bytes; byte 169 of its data would be a
// byte of the next HOB, which names PMIC type 2 there.
Scenario withShortPlatformInfoBeforeAnotherHob() {
  std::vector<std::uint8_t> next(200, 0);
  // Counted from the start of the short HOB's data, the next header begins at 8 and its data at
  // 32, so index 137 lands on byte 169.
  next[169 - 8 - 24] = 2;
  model::HobListBuilder hobs;
  hobs.guidHob(kPlatformInfoGuid, std::vector<std::uint8_t>(8, 0)).guidHob(kUnrelatedGuid, next).end();
  return withRawList(hobs);
}
// 168 data bytes, the longest that leaves out PmicType, and the last HOB
// before the end: a read of PmicType would take the end HOB's second byte.
Scenario withPlatformInfoShortOfPmicType() {
  model::HobListBuilder hobs;
  // An end HOB has type 0xFFFF, so a stray read would yield 255 and fail the check for 0.
  hobs.guidHob(kPlatformInfoGuid, std::vector<std::uint8_t>(168, 0)).end();
  return withRawList(hobs);
}

class LibraryConstructorWithoutPlatformInfo : public ::testing::TestWithParam<MissingInformationCase> {};

// Nothing is read through a missing PLATFORM_INFO: the type keeps its load
// value, no operations table is chosen, and the body still publishes.
TEST_P(LibraryConstructorWithoutPlatformInfo, LeavesThePmicSelectionEmptyAndStillPublishes) {
  Platform platform(GetParam().scenario);
  EXPECT_EQ(platform.boot(), EFI_SUCCESS);
  EXPECT_EQ(mPlatformInfo, nullptr);
  EXPECT_EQ(mPmicType, 0);
  EXPECT_EQ(mPmicOps, nullptr);
  // The four ACPI tables show that the driver body ran to its publishing step despite the missing
  // information.
  EXPECT_EQ(platform.firmware().acpiTables().tables().size(), 4u);
}

// The scenarios are built once, while the suite is registered. The names become part of the test
// names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Cases, LibraryConstructorWithoutPlatformInfo,
                         ::testing::Values(MissingInformationCase{"NoHobList", withoutHobList()},
                                           MissingInformationCase{"NoPlatformInfoHob", withoutPlatformInfo()},
                                           MissingInformationCase{"MalformedList", withZeroLengthFirstHob()},
                                           MissingInformationCase{"PlatformInfoTooShortForPmicType",
                                                                  withShortPlatformInfoBeforeAnotherHob()},
                                           MissingInformationCase{"PlatformInfoEndsBeforePmicType",
                                                                  withPlatformInfoShortOfPmicType()}),
                         [](const auto &info) { return std::string(info.param.name); });

// Type 0 equals the load value of mPmicType yet must select a table here, whereas a missing
// PLATFORM_INFO selects none: presence of the information decides, not a nonzero type.
TEST(LibraryConstructor, SelectsTheOperationsTableOfThePmicType) {
  for (std::uint8_t type = 0; type <= 4; type++) {
    Scenario scenario;
    scenario.firmware.platformInfo = model::PlatformInfoHob{8, type};
    Platform platform(scenario);
    platform.boot();
    ASSERT_NE(mPmicOps, nullptr);
    EXPECT_EQ(mPmicOps->Header.Type, type);
  }
}

TEST(LibraryConstructor, HoldsAPmicTypeWithoutTableAndSelectsNothing) {
  // 5 is the first value past the types with a table, 255 the largest a byte can hold.
  for (std::uint8_t type : {5, 255}) {
    Scenario scenario;
    scenario.firmware.platformInfo = model::PlatformInfoHob{8, type};
    Platform platform(scenario);
    platform.boot();
    EXPECT_EQ(mPmicType, type);
    EXPECT_EQ(mPmicOps, nullptr);
  }
}

// Each boot starts from the image's load values, whatever the last one left.
TEST(DriverImage, EveryBootStartsFromTheLoadValues) {
  {
    Scenario scenario;
    scenario.firmware.platformInfo = model::PlatformInfoHob{8, 3};
    Platform first(scenario);
    first.boot();
    // Makes sure the first boot really changed the global; otherwise the zero expected below would
    // prove nothing.
    ASSERT_EQ(mPmicType, 3);
  }
  // With no platform information this boot has no type of its own to store, so a leftover 3 would
  // remain visible.
  Platform second(withoutPlatformInfo());
  second.boot();
  EXPECT_EQ(mPmicType, 0);
  EXPECT_EQ(mPlatformInfo, nullptr);
}

}  // namespace
