// Vendor tables a scenario names lie in the configuration table before the
// HOB list's entry, as other firmware's tables do on a real platform.
#include <gtest/gtest.h>

#include "model/firmware/guid.h"
#include "model/platform.h"
#include "model/scenario/scenario_json.h"

namespace {

using model::operator==;

TEST(OtherConfigurationTables, LieBeforeTheHobListsEntryInTheirOrder) {
  const auto document = model::parseScenario(
      R"({"configuration_tables": ["0C2D3A6E-5F41-4B7A-9E10-2B7C8D9E0F11", "7A1B2C3D-4E5F-4061-8273-9485A6B7C8D9"]})");
  model::Platform platform(document.scenario);
  const EFI_SYSTEM_TABLE &st = *platform.firmware().systemTable();
  ASSERT_EQ(st.NumberOfTableEntries, 3u);
  EXPECT_TRUE(st.ConfigurationTable[0].VendorGuid == document.scenario.firmware.otherConfigurationTables[0]);
  EXPECT_TRUE(st.ConfigurationTable[1].VendorGuid == document.scenario.firmware.otherConfigurationTables[1]);
  EXPECT_EQ(st.ConfigurationTable[2].VendorTable, platform.hobList().data());
}

}  // namespace
