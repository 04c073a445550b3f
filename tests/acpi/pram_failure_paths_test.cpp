// The persistent-RAM hook and the body on the paths the firmware rarely
// takes: "Setup" failing on the fresh read before its write-back, a
// "PRAM_Conf" of no bytes, a stored base that differs while the size
// matches, and an ACPI table protocol located with a NULL interface.
#include <gtest/gtest.h>

#include "acpi/platform_variables.h"
#include "model/robustness/fault_injector.h"
#include "tests/support/platform_test_support.h"
#include "uefi/acpi.h"

namespace {

using testing_support::callsTo;
using testing_support::le32;
using testing_support::le64;
using testing_support::persistent;
using testing_support::readLe;
using testing_support::setupWithSelector;
using testing_support::subjectsOf;
using Names = std::vector<std::string>;

constexpr std::uint64_t kHobBase = model::PramHob{}.base;

std::uint64_t pramField(model::Platform &platform, std::size_t offset, std::size_t width) {
  return readLe(platform.firmware().acpiTables().find("PRAM")->bytes, offset, width);
}

TEST(PramFailurePaths, AFreshSetupReadThatFailsIsNotWrittenBackAndTheOverrideStillDecides) {
  model::Scenario scenario;
  scenario.firmware.variables[model::setupVariable()] = persistent(setupWithSelector('1'));
  scenario.firmware.variables[model::pramConfVariable()] = persistent({'3'});
  // The boot's failable calls: Setup, two protocols, three tables, PRAM_Conf,
  // then the fresh read of Setup (the eighth).
  model::FaultPlan plan(model::FaultPoint{model::FaultKind::FirmwareCall, 7, EFI_DEVICE_ERROR});
  model::Platform platform(scenario);
  model::FaultInjector injector(platform, plan);
  EXPECT_EQ(platform.boot(), EFI_SUCCESS);
  const auto reads = callsTo(platform.trace(), "GetVariable");
  ASSERT_EQ(subjectsOf(reads), (Names{"Setup", "PRAM_Conf", "Setup", "PramBaseAddress", "PramSize"}));
  ASSERT_EQ(reads[2].status, EFI_DEVICE_ERROR);
  EXPECT_EQ(subjectsOf(callsTo(platform.trace(), "SetVariable")), (Names{"PramBaseAddress", "PramSize"}));
  EXPECT_EQ(pramField(platform, 44, 4), 0x4000000u);
}

TEST(PramFailurePaths, APramConfOfNoBytesIsNoOverride) {
  model::Scenario scenario;
  scenario.firmware.variables[model::setupVariable()] = persistent(setupWithSelector('1'));
  scenario.firmware.variables[model::pramConfVariable()] = persistent({});
  model::Platform platform(scenario);
  platform.boot();
  EXPECT_EQ(subjectsOf(callsTo(platform.trace(), "SetVariable")), (Names{"PramBaseAddress", "PramSize"}));
  EXPECT_EQ(pramField(platform, 44, 4), 0x400000u);
}

TEST(PramFailurePaths, AStoredBaseThatDiffersAloneRewritesBoth) {
  model::Scenario scenario;
  scenario.firmware.variables[model::pramBaseVariable()] = persistent(le64(kHobBase + 0x1000));
  scenario.firmware.variables[model::pramSizeVariable()] = persistent(le32(0x1000000));
  model::Platform platform(scenario);
  platform.boot();
  EXPECT_EQ(subjectsOf(callsTo(platform.trace(), "SetVariable")), (Names{"PramBaseAddress", "PramSize"}));
  EXPECT_EQ(platform.firmware().variables().find(model::pramBaseVariable())->data, le64(kHobBase));
  EXPECT_EQ(pramField(platform, 36, 8), kHobBase);
}

TEST(TablePublicationFailurePaths, ATableProtocolLocatedWithANullInterfaceIsNotFound) {
  model::Platform platform;
  static const EFI_GUID tableGuid = EFI_ACPI_TABLE_PROTOCOL_GUID;
  platform.firmware().installProtocol(tableGuid, nullptr);
  EXPECT_EQ(platform.boot(), EFI_NOT_FOUND);
  EXPECT_TRUE(callsTo(platform.trace(), "InstallAcpiTable").empty());
}

}  // namespace
