/*
 * Boots a modelled platform and checks which ACPI tables the driver gets installed, in what order,
 * through which of two protocols, and which status the image returns. The failure tests edit a
 * Scenario before building the Platform from it, boot, then read the installed tables and the call
 * trace. The support protocol carries BCFG and CSRT, and its absence or a refused BCFG leaves the
 * result at success; the table protocol carries LPIT and PRAM, and the result follows the PRAM
 * step. The table templates are globals that outlive a boot, which the last test relies on.
 */
#include <gtest/gtest.h>

#include "acpi/platform_variables.h"
#include "acpi/table_templates.h"
#include "model/platform.h"
#include "tests/support/platform_test_support.h"

namespace {

using model::AcpiInterface;
using model::Platform;
using model::Scenario;
using testing_support::callsTo;
using testing_support::subjectsOf;

// Lists what the firmware accepted, in installation order; a table it refused is missing from the
// list, so one comparison checks both the order and the refusals.
std::vector<std::string> installedSignatures(Platform &platform) {
  std::vector<std::string> out;
  for (const auto &t : platform.firmware().acpiTables().tables()) out.push_back(t.signature);
  return out;
}

TEST(TablePublication, OffersTheTablesInOrderThroughTheirProtocols) {
  Platform platform;
  ASSERT_EQ(platform.boot(), EFI_SUCCESS);
  const auto &tables = platform.firmware().acpiTables().tables();
  // ASSERT, because the indices 0 to 3 below are valid only if all four tables are there.
  ASSERT_EQ(installedSignatures(platform), (std::vector<std::string>{"LPIT", "BCFG", "CSRT", "PRAM"}));
  EXPECT_EQ(tables[0].via, AcpiInterface::TableProtocol);
  EXPECT_EQ(tables[1].via, AcpiInterface::SupportProtocol);
  EXPECT_EQ(tables[2].via, AcpiInterface::SupportProtocol);
  EXPECT_EQ(tables[3].via, AcpiInterface::TableProtocol);
  // "Setup" is read before anything is published, and exactly once by the body.
  const auto calls = platform.trace().all<model::FirmwareCall>();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().service, "GetVariable");
  EXPECT_EQ(calls.front().subject, "Setup");
  EXPECT_EQ(calls.front().size, 616u);
  EXPECT_TRUE(platform.firmware().serviceMisuses().empty());
}

// The firmware holds the driver to its contract: the one version mask for
// SetAcpiTable, no PublishTables (the firmware publishes), no Attributes
// asked of GetVariable. Each breach is refused or recorded as misuse.
TEST(TablePublication, TheFirmwareRecordsServicesMisused) {
  Platform platform;
  ASSERT_EQ(platform.boot(), EFI_SUCCESS);
  static const EFI_GUID kSupportGuid = EFI_ACPI_SUPPORT_PROTOCOL_GUID;
  static const EFI_GUID kSetupGuid = SETUP_VARIABLE_GUID;
  EFI_ACPI_SUPPORT_PROTOCOL *support = nullptr;
  ASSERT_EQ(platform.firmware().locateProtocol(&kSupportGuid, nullptr, reinterpret_cast<void **>(&support)),
            EFI_SUCCESS);
  UINTN handle = 0;
  for (const EFI_ACPI_TABLE_VERSION version : {0x02u, 0x0Fu, 0x06u})
    EXPECT_EQ(support->SetAcpiTable(support, &mBcfgTemplate, TRUE, version, &handle), EFI_INVALID_PARAMETER);
  // This call succeeds and still counts as misuse, so its status alone would not show the breach.
  EXPECT_EQ(support->PublishTables(support, 0x0E), EFI_SUCCESS);
  UINT32 attributes = 0;
  // With size 0 and no buffer the call has nowhere to put data; it is made for its attributes
  // pointer, and its status is dropped.
  UINTN size = 0;
  static const CHAR16 kSetup[] = u"Setup";
  (VOID) platform.firmware().systemTable()->RuntimeServices->GetVariable(kSetup, &kSetupGuid, &attributes, &size, nullptr);
  // Three refused versions, one PublishTables and one request for Attributes make five.
  EXPECT_EQ(platform.firmware().serviceMisuses().size(), 5u);
}

TEST(TablePublication, ARefusedBcfgKeepsNeitherTheCsrtNorThePramFromBeingOffered) {
  Scenario scenario;
  scenario.firmware.refusals = {{AcpiInterface::SupportProtocol, "BCFG", EFI_OUT_OF_RESOURCES}};
  Platform platform(scenario);
  EXPECT_EQ(platform.boot(), EFI_SUCCESS);
  EXPECT_EQ(installedSignatures(platform), (std::vector<std::string>{"LPIT", "CSRT", "PRAM"}));
}

TEST(TablePublication, ARefusedLpitDoesNotShowInTheResult) {
  Scenario scenario;
  scenario.firmware.refusals = {{AcpiInterface::TableProtocol, "LPIT", EFI_ACCESS_DENIED}};
  Platform platform(scenario);
  // LPIT uses the same protocol as PRAM, but its EFI_ACCESS_DENIED is dropped and the later PRAM
  // installation decides the status.
  EXPECT_EQ(platform.boot(), EFI_SUCCESS);
  EXPECT_EQ(installedSignatures(platform), (std::vector<std::string>{"BCFG", "CSRT", "PRAM"}));
}

TEST(TablePublication, TheImageReturnsTheFailureOfThePramInstallation) {
  Scenario scenario;
  scenario.firmware.refusals = {{AcpiInterface::TableProtocol, "PRAM", EFI_OUT_OF_RESOURCES}};
  Platform platform(scenario);
  EXPECT_EQ(platform.boot(), EFI_OUT_OF_RESOURCES);
  // PRAM comes last, and its failure does not take back the three tables installed before it.
  EXPECT_EQ(installedSignatures(platform), (std::vector<std::string>{"LPIT", "BCFG", "CSRT"}));
}

TEST(TablePublication, WithoutTheSupportProtocolOnlyItsTablesAreSkipped) {
  Scenario scenario;
  scenario.firmware.acpiSupportProtocol = false;
  Platform platform(scenario);
  EXPECT_EQ(platform.boot(), EFI_SUCCESS);
  EXPECT_EQ(installedSignatures(platform), (std::vector<std::string>{"LPIT", "PRAM"}));
  EXPECT_TRUE(callsTo(platform.trace(), "SetAcpiTable").empty());
}

// With no table protocol neither LPIT nor PRAM can be installed; the PRAM's
// variables are left alone, and the image reports the failed LocateProtocol.
TEST(TablePublication, WithoutTheTableProtocolTheImageReturnsTheLocateFailure) {
  Scenario scenario;
  scenario.firmware.acpiTableProtocol = false;
  Platform platform(scenario);
  EXPECT_EQ(platform.boot(), EFI_NOT_FOUND);
  EXPECT_EQ(installedSignatures(platform), (std::vector<std::string>{"BCFG", "CSRT"}));
  // The single read shows that the PRAM step needs its protocol before it turns to "PRAM_Conf" or
  // the stored base and size.
  EXPECT_EQ(subjectsOf(callsTo(platform.trace(), "GetVariable")), (std::vector<std::string>{"Setup"}));
  EXPECT_TRUE(callsTo(platform.trace(), "SetVariable").empty());
}

// A "Setup" that cannot be read leaves the selector 0: size 0 with the HOB's base.
TEST(TablePublication, WithoutSetupTheTablesArePublishedWithSelectorZero) {
  for (std::size_t size : {0u, 700u}) {  // absent, and larger than the 616-byte buffer
    Scenario scenario;
    if (size == 0) {
      scenario.firmware.variables.clear();
    } else {
      // Every byte is '2', so a selector taken from the oversized variable would be '2' and not
      // the 0 that the expected region size stands for.
      scenario.firmware.variables[model::setupVariable()] = testing_support::persistent(
          std::vector<std::uint8_t>(size, '2'));
    }
    Platform platform(scenario);
    EXPECT_EQ(platform.boot(), EFI_SUCCESS);
    const auto *pram = platform.firmware().acpiTables().find("PRAM");
    ASSERT_NE(pram, nullptr);
    EXPECT_EQ(testing_support::readLe(pram->bytes, 36, 8), 0x7F000000u) << "Setup size " << size;
    EXPECT_EQ(testing_support::readLe(pram->bytes, 44, 4), 0u) << "Setup size " << size;
  }
}

TEST(DriverImage, EveryBootStartsFromUnstampedTemplates) {
  Platform first;
  first.boot();
  // Confirms that the first boot left its values in the global templates; without that, the zeros
  // checked at the end would not prove a reset.
  ASSERT_EQ(static_cast<UINT32>(mLpitTemplate.Header.OemRevision), 5u);
  ASSERT_EQ(static_cast<UINT32>(mPramTemplate.RegionSize), 0x1000000u);
  Scenario withoutPramHob;
  withoutPramHob.firmware.pramHob.reset();
  withoutPramHob.firmware.acpiTableProtocol = false;  // nothing stamped or filled this time
  Platform second(withoutPramHob);
  second.boot();
  // If the templates were not restored between boots, this would still hold the first boot's
  // 0x1000000, since the second boot has no table protocol and fills in nothing.
  EXPECT_EQ(static_cast<UINT32>(mPramTemplate.RegionSize), 0u);  // a copy: the field is packed
  EXPECT_EQ(static_cast<UINT64>(mPramTemplate.RegionBase), 0u);
}

}  // namespace
