/*
 * Boots the modelled platform with chosen variables, HOBs and faults and checks how the PRAM table
 * gets its base and size. A test builds a Scenario, hands it to a Platform and calls boot(), then
 * looks at the installed table, the trace of GetVariable and SetVariable calls, or the variable
 * store. The base comes from the HOB and the size from a selector character, which "PRAM_Conf" can
 * override and "Setup" supplies otherwise. Expected calls are compared as a whole ordered list, so
 * an extra or swapped call fails as well as a missing one.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <optional>

#include "acpi/pram_configuration.h"
#include "acpi/table_templates.h"
#include "model/firmware/hob_list_builder.h"
#include "model/platform.h"
#include "acpi/platform_variables.h"
#include "startup/platform_info.h"
#include "tests/support/platform_test_support.h"

namespace {

using model::Platform;
using model::Scenario;
using testing_support::callsTo;
using testing_support::le32;
using testing_support::le64;
using testing_support::persistent;
using testing_support::readLe;
using testing_support::setupWithSelector;
using testing_support::subjectsOf;
using Names = std::vector<std::string>;

// Must equal the base a default PramHob carries: the scenarios here leave the HOB's base alone and
// still expect this value in the table.
constexpr std::uint64_t kHobBase = 0x7F000000;

// One row of the table below: what is stored before the boot and what must be found after it.
// Variables are given as raw bytes, so a row can also store them shorter or longer than the driver
// expects.
struct PramCase {
  const char *name;
  std::optional<std::uint8_t> setupSelector;          // nullopt: no "Setup"
  std::optional<std::vector<std::uint8_t>> pramConf;  // nullopt: no "PRAM_Conf"
  // nullopt leaves the variable out, which differs from storing zeros: a missing variable is
  // created even when the value in use is 0.
  std::optional<std::vector<std::uint8_t>> storedBase;
  std::optional<std::vector<std::uint8_t>> storedSize;
  bool pramHob;
  std::uint64_t expectedBase;
  std::uint32_t expectedSize;
  Names expectedWrites;                      // SetVariable calls, in order
  std::optional<std::uint8_t> setupSelectorAfter;  // byte 602 of "Setup" after the boot
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const PramCase &c, std::ostream *os) { *os << c.name; }


Scenario scenarioFor(const PramCase &c) {
  Scenario s;
  auto &vars = s.firmware.variables;
  // The default variables go first, so a nullopt in the case really means absent.
  vars.clear();
  if (c.setupSelector) vars[model::setupVariable()] = persistent(setupWithSelector(*c.setupSelector));
  if (c.pramConf) vars[model::pramConfVariable()] = persistent(*c.pramConf);
  if (c.storedBase) vars[model::pramBaseVariable()] = persistent(*c.storedBase);
  if (c.storedSize) vars[model::pramSizeVariable()] = persistent(*c.storedSize);
  if (!c.pramHob) s.firmware.pramHob.reset();
  return s;
}

class PramConfiguration : public ::testing::TestWithParam<PramCase> {};

TEST_P(PramConfiguration, FillsTheTableAndKeepsTheVariables) {
  const PramCase &c = GetParam();
  Scenario scenario = scenarioFor(c);
  Platform platform(scenario);
  ASSERT_EQ(platform.boot(), EFI_SUCCESS);

  const auto *pram = platform.firmware().acpiTables().find("PRAM");
  ASSERT_NE(pram, nullptr);
  // The ACPI header takes 36 bytes; the 8-byte base follows at 36 and the 4-byte size at 44, both
  // little-endian.
  EXPECT_EQ(readLe(pram->bytes, 36, 8), c.expectedBase);
  EXPECT_EQ(readLe(pram->bytes, 44, 4), c.expectedSize);
  EXPECT_EQ(subjectsOf(callsTo(platform.trace(), "SetVariable")), c.expectedWrites);

  const auto &store = platform.firmware().variables();
  for (const auto &write : c.expectedWrites) {
    if (write == "PramBaseAddress") EXPECT_EQ(store.find(model::pramBaseVariable())->data, le64(c.expectedBase));
    if (write == "PramSize") EXPECT_EQ(store.find(model::pramSizeVariable())->data, le32(c.expectedSize));
  }
  if (c.setupSelectorAfter) {
    // Rewritten whole: only byte 602 differs from what was stored.
    std::vector<std::uint8_t> expected = setupWithSelector(*c.setupSelectorAfter);
    EXPECT_EQ(store.find(model::setupVariable())->data, expected);
  }
}

const std::vector<std::uint8_t> kBaseStored = le64(kHobBase);

// The rows fix the mapping: '1' gives 0x400000, '2' 0x1000000, '3' 0x4000000, '0' no region, 'x'
// size 0 with the HOB's base. In OverrideIsWrittenBackIntoSetup the stored '1' meets the override
// '3': size 0x4000000, byte 602 becomes '3', then the missing base and size are created. If one
// region variable differs, both are written. Shorter stored values count as zero-extended: four
// bytes 00 00 00 7F match the base 0x7F000000, while the size bytes 00 00 00 read as 0 and miss
// 0x1000000.
INSTANTIATE_TEST_SUITE_P(
    Cases, PramConfiguration,
    ::testing::Values(
        PramCase{"PlainPathWithMatchingVariablesWritesNothing", '2', std::nullopt, kBaseStored, le32(0x1000000), true,
                 kHobBase, 0x1000000, {}, '2'},
        PramCase{"OverrideIsWrittenBackIntoSetup", '1', std::vector<std::uint8_t>{'3'}, std::nullopt, std::nullopt,
                 true, kHobBase, 0x4000000, {"Setup", "PramBaseAddress", "PramSize"}, '3'},
        PramCase{"OverrideEqualToSetupIsNotWrittenBack", '1', std::vector<std::uint8_t>{'1'}, kBaseStored,
                 le32(0x400000), true, kHobBase, 0x400000, {}, '1'},
        PramCase{"OverrideZeroIsWrittenBackAndStops", '2', std::vector<std::uint8_t>{'0'}, std::nullopt, std::nullopt,
                 true, 0, 0, {"Setup"}, '0'},
        PramCase{"SetupZeroStopsWithoutTouchingVariables", '0', std::nullopt, std::nullopt, std::nullopt, true, 0, 0,
                 {}, '0'},
        PramCase{"UnknownSelectorGivesSizeZeroWithTheHobBase", 'x', std::nullopt, std::nullopt, std::nullopt, true,
                 kHobBase, 0, {"PramBaseAddress", "PramSize"}, 'x'},
        PramCase{"NoSetupGivesSelectorZeroByteAndSizeZero", std::nullopt, std::nullopt, kBaseStored, le32(0), true,
                 kHobBase, 0, {}, std::nullopt},
        PramCase{"OnlyTheSizeDiffersBothAreWritten", '2', std::nullopt, kBaseStored, le32(0x400000), true, kHobBase,
                 0x1000000, {"PramBaseAddress", "PramSize"}, '2'},
        PramCase{"MissingBaseVariableBothAreWritten", '2', std::nullopt, std::nullopt, le32(0x1000000), true,
                 kHobBase, 0x1000000, {"PramBaseAddress", "PramSize"}, '2'},
        // The size in use is 0, as is the value a failed read leaves: the missing variable is still created.
        PramCase{"MissingSizeVariableIsCreatedAlsoForSizeZero", 'x', std::nullopt, kBaseStored, std::nullopt, true,
                 kHobBase, 0, {"PramBaseAddress", "PramSize"}, 'x'},
        PramCase{"OnlyTheFirstOverrideByteMatters", '2',
                 std::vector<std::uint8_t>{'1', '3', '3', 'x', 0, 0xFF, '2', '0'}, kBaseStored, le32(0x400000), true,
                 kHobBase, 0x400000, {"Setup"}, '1'},
        PramCase{"OverrideLargerThanEightBytesIsIgnored", '2', std::vector<std::uint8_t>(9, '3'), kBaseStored,
                 le32(0x1000000), true, kHobBase, 0x1000000, {}, '2'},
        PramCase{"ShorterStoredVariablesCompareZeroExtended", '2', std::nullopt, le32(kHobBase),
                 std::vector<std::uint8_t>{0x00, 0x00, 0x00}, true, kHobBase, 0x1000000,
                 {"PramBaseAddress", "PramSize"}, '2'},
        PramCase{"ShorterStoredBaseMatchingZeroExtendedWritesNothing", '2', std::nullopt, le32(kHobBase),
                 le32(0x1000000), true, kHobBase, 0x1000000, {}, '2'},
        PramCase{"StoredSizeLargerThanItsFourBytesBothAreWritten", '2', std::nullopt, kBaseStored,
                 std::vector<std::uint8_t>(8, 0), true, kHobBase, 0x1000000, {"PramBaseAddress", "PramSize"}, '2'},
        PramCase{"NoPramHobLeavesTableAndVariablesAlone", '2', std::nullopt, std::nullopt, std::nullopt, false, 0, 0,
                 {}, '2'}),
    [](const auto &info) { return std::string(info.param.name); });

// Without a persistent-RAM HOB, or with no region selected ('0', from
// "Setup" or from an override), no stored region value is even read.
TEST(PramConfiguration, WithoutARegionNoRegionVariableIsRead) {
  struct Case {
    const char *what;
    std::uint8_t setupSelector;
    std::optional<std::uint8_t> override;
    bool pramHob;
    Names reads;
  };
  const Case cases[] = {
      {"no HOB", '2', std::nullopt, false, {"Setup", "PRAM_Conf"}},
      {"setup selects none", '0', std::nullopt, true, {"Setup", "PRAM_Conf"}},
      {"override selects none", '2', '0', true, {"Setup", "PRAM_Conf", "Setup"}},  // the write-back reads "Setup"
  };
  for (const Case &c : cases) {
    Scenario scenario;
    scenario.firmware.variables[model::setupVariable()] = persistent(setupWithSelector(c.setupSelector));
    if (c.override) scenario.firmware.variables[model::pramConfVariable()] = persistent({*c.override});
    scenario.firmware.variables[model::pramBaseVariable()] = persistent(le64(kHobBase));
    if (!c.pramHob) scenario.firmware.pramHob.reset();
    Platform platform(scenario);
    platform.boot();
    // A region read would show as "PramBaseAddress" or "PramSize" in this list; the third read of
    // the last case comes from storing '0' over '2'.
    EXPECT_EQ(subjectsOf(callsTo(platform.trace(), "GetVariable")), c.reads) << c.what;
  }
}

// A PRAM HOB whose length ends before its base (here at the end HOB, whose
// header would read as base 0x8FFFF) counts as no PRAM HOB.
TEST(PramConfiguration, AHobTooShortForTheBaseIsNoHob) {
  const EFI_GUID platformInfoGuid = PLATFORM_INFO_HOB_GUID;
  const EFI_GUID pramGuid = PRAM_HOB_GUID;
  model::HobListBuilder hobs;
  // The PRAM HOB has no payload, so the end HOB follows its GUID directly. That header is type
  // 0xFFFF, length 8 and four reserved zero bytes: FF FF 08 00 00 00 00 00, read as a
  // little-endian base, is 0x8FFFF.
  hobs.guidHob(platformInfoGuid, std::vector<std::uint8_t>(sizeof(PLATFORM_INFO), 0))
      .guidHob(pramGuid, {})
      .end();
  Scenario scenario;
  scenario.firmware.hobList = model::HobListKind::Raw;
  scenario.firmware.rawHobList.assign(hobs.bytes().begin(), hobs.bytes().end());
  Platform platform(scenario);
  platform.boot();
  EXPECT_EQ(subjectsOf(callsTo(platform.trace(), "GetVariable")), (Names{"Setup", "PRAM_Conf"}));
  EXPECT_TRUE(callsTo(platform.trace(), "SetVariable").empty());
}

// A fresh "Setup" read that falls short is not written back (that would
// store bytes the read did not fill); the override still decides the size.
TEST(PramConfiguration, ShortSetupIsNotWrittenBackButTheOverrideDecides) {
  Scenario scenario;
  // 600 bytes end before the selector at byte 602, and the '1' filling them would give 0x400000 if
  // it were taken for one.
  scenario.firmware.variables[model::setupVariable()] = persistent(std::vector<std::uint8_t>(600, '1'));
  scenario.firmware.variables[model::pramConfVariable()] = persistent({'3'});
  Platform platform(scenario);
  platform.boot();
  EXPECT_EQ(subjectsOf(callsTo(platform.trace(), "SetVariable")), (Names{"PramBaseAddress", "PramSize"}));
  EXPECT_EQ(readLe(platform.firmware().acpiTables().find("PRAM")->bytes, 44, 4), 0x4000000u);
  // The unchanged length shows that no full-size buffer was stored over the short variable.
  EXPECT_EQ(platform.firmware().variables().find(model::setupVariable())->data.size(), 600u);
}

TEST(PramConfiguration, AFailedSetupWriteBackIsNotReportedAndTheOverrideStillDecides) {
  Scenario scenario;
  scenario.firmware.variables[model::setupVariable()] = persistent(setupWithSelector('1'));
  scenario.firmware.variables[model::pramConfVariable()] = persistent({'3'});
  // A fault pair holds the status for reads first and for writes second; nullopt lets that
  // direction work. Here "Setup" can be read but not written.
  scenario.firmware.variableFaults[model::setupVariable()] = {std::nullopt, EFI_WRITE_PROTECTED};
  Platform platform(scenario);
  EXPECT_EQ(platform.boot(), EFI_SUCCESS);
  EXPECT_EQ(readLe(platform.firmware().acpiTables().find("PRAM")->bytes, 44, 4), 0x4000000u);
  EXPECT_EQ(platform.firmware().variables().find(model::setupVariable())->data, setupWithSelector('1'));
}

TEST(PramConfiguration, AFailedReadOfAStoredValueLeadsToBothBeingWritten) {
  Scenario scenario;
  scenario.firmware.variables[model::pramBaseVariable()] = persistent(le64(kHobBase));
  scenario.firmware.variables[model::pramSizeVariable()] = persistent(le32(0x1000000));
  // The stored base and size equal the ones in use, so without this read fault nothing would be
  // written. The failed read counts as a mismatch, and a mismatch in one writes both.
  scenario.firmware.variableFaults[model::pramSizeVariable()] = {EFI_DEVICE_ERROR, std::nullopt};
  Platform platform(scenario);
  platform.boot();
  EXPECT_EQ(subjectsOf(callsTo(platform.trace(), "SetVariable")), (Names{"PramBaseAddress", "PramSize"}));
}

TEST(PramConfiguration, AnOverrideThatCannotBeReadIsNoOverride) {
  Scenario scenario;
  scenario.firmware.variables[model::pramConfVariable()] = persistent({'3'});
  scenario.firmware.variableFaults[model::pramConfVariable()] = {EFI_DEVICE_ERROR, std::nullopt};
  Platform platform(scenario);
  platform.boot();
  // 0x1000000 is the size the default "Setup" selects; the unreadable '3' would have given
  // 0x4000000 and a "Setup" write in the list below.
  EXPECT_EQ(readLe(platform.firmware().acpiTables().find("PRAM")->bytes, 44, 4), 0x1000000u);
  EXPECT_EQ(subjectsOf(callsTo(platform.trace(), "SetVariable")), (Names{"PramBaseAddress", "PramSize"}));
}

TEST(PramConfiguration, WithoutAHobListThePramIsPublishedEmpty) {
  Scenario scenario;
  scenario.firmware.hobList = model::HobListKind::Absent;
  Platform platform(scenario);
  EXPECT_EQ(platform.boot(), EFI_SUCCESS);
  const auto &pram = platform.firmware().acpiTables().find("PRAM")->bytes;
  EXPECT_EQ(readLe(pram, 36, 8), 0u);
  EXPECT_EQ(readLe(pram, 44, 4), 0u);
  EXPECT_TRUE(callsTo(platform.trace(), "SetVariable").empty());
}

TEST(PramConfiguration, AFailedVariableWriteStillFillsTheTable) {
  Scenario scenario;
  scenario.firmware.variableFaults[model::pramBaseVariable()] = {std::nullopt, EFI_OUT_OF_RESOURCES};
  Platform platform(scenario);
  EXPECT_EQ(platform.boot(), EFI_SUCCESS);
  const auto &pram = platform.firmware().acpiTables().find("PRAM")->bytes;
  EXPECT_EQ(readLe(pram, 36, 8), kHobBase);
  EXPECT_EQ(readLe(pram, 44, 4), 0x1000000u);
  // The failed write of the base leaves no variable behind, yet the size is still written after it
  // and the table keeps the HOB's base.
  EXPECT_EQ(platform.firmware().variables().find(model::pramBaseVariable()), nullptr);
  EXPECT_EQ(platform.firmware().variables().find(model::pramSizeVariable())->data, le32(0x1000000));
}

// The hook acts only on the PRAM: any other table is left as it is and no
// variable is read.
TEST(PramConfiguration, TheHookLeavesEveryOtherTableAlone) {
  Platform platform;
  platform.boot();
  // Drops the calls made during the boot, so the check at the end sees just those of the two
  // direct hook calls.
  platform.trace().clear();
  const BCFG_TABLE before = mBcfgTemplate;
  EXPECT_EQ(UpdatePlatformTable(&mBcfgTemplate.Header), EFI_SUCCESS);
  EXPECT_EQ(UpdatePlatformTable(&mCsrtTemplate.Header), EFI_SUCCESS);
  EXPECT_EQ(std::memcmp(&before, &mBcfgTemplate, sizeof before), 0);
  // Stricter than a check for variable reads: no firmware call of whatever kind may have been
  // traced.
  EXPECT_TRUE(platform.trace().all<model::FirmwareCall>().empty());
}

// A second boot on the variables the first one left takes the plain path.
TEST(PramConfiguration, BootingAgainWithTheStoredVariablesWritesNone) {
  for (auto conf : {std::optional<std::uint8_t>{}, std::optional<std::uint8_t>{'3'}}) {
    Scenario scenario;
    if (conf) scenario.firmware.variables[model::pramConfVariable()] = persistent({*conf});
    Platform first(scenario);
    first.boot();
    // The first boot has to write something, or the empty list from the second would prove
    // nothing.
    ASSERT_FALSE(callsTo(first.trace(), "SetVariable").empty());
    // rebootScenario() carries over the variables as the first boot left them. In the round with
    // '3', "Setup" already holds '3' by then, so the still present override causes no write-back.
    Platform second(first.rebootScenario());
    second.boot();
    EXPECT_TRUE(callsTo(second.trace(), "SetVariable").empty());
    EXPECT_EQ(second.firmware().acpiTables().find("PRAM")->bytes, first.firmware().acpiTables().find("PRAM")->bytes);
  }
}

}  // namespace
