// The configuration table of the firmware model, which lives in the firmware
// arena with room for a fixed number of entries: an entry is added, replaced
// and removed by its GUID, a removal of an absent GUID is EFI_NOT_FOUND, and
// a full table refuses a new GUID with EFI_OUT_OF_RESOURCES.
#include <gtest/gtest.h>

#include "model/firmware/firmware_model.h"

namespace {

EFI_GUID guidNumber(std::uint32_t n) { return EFI_GUID{n, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}}; }

class ConfigurationTable : public ::testing::Test {
 protected:
  model::FirmwareArena arena;
  model::Clock clock;
  model::Trace trace;
  model::FirmwareModel firmware{arena, clock, trace};
  EFI_SYSTEM_TABLE &st = *firmware.systemTable();
  int tables[2] = {};
};

TEST_F(ConfigurationTable, AddsReplacesAndRemovesEntriesByGuid) {
  EXPECT_EQ(firmware.installConfigurationTable(guidNumber(1), &tables[0]), EFI_SUCCESS);
  EXPECT_EQ(firmware.installConfigurationTable(guidNumber(2), &tables[0]), EFI_SUCCESS);
  EXPECT_EQ(firmware.installConfigurationTable(guidNumber(1), &tables[1]), EFI_SUCCESS);
  ASSERT_EQ(st.NumberOfTableEntries, 2u);
  EXPECT_TRUE(arena.contains(st.ConfigurationTable));
  EXPECT_EQ(st.ConfigurationTable[0].VendorTable, &tables[1]);
  EXPECT_EQ(firmware.installConfigurationTable(guidNumber(3), nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(firmware.installConfigurationTable(guidNumber(1), nullptr), EFI_SUCCESS);
  ASSERT_EQ(st.NumberOfTableEntries, 1u);
  EXPECT_TRUE(model::operator==(st.ConfigurationTable[0].VendorGuid, guidNumber(2)));
  EXPECT_EQ(firmware.installConfigurationTable(guidNumber(2), nullptr), EFI_SUCCESS);
  EXPECT_EQ(st.NumberOfTableEntries, 0u);
  EXPECT_EQ(st.ConfigurationTable, nullptr);
}

TEST_F(ConfigurationTable, AFullTableRefusesANewGuidButStillReplacesAnEntry) {
  std::uint32_t n = 0;
  while (firmware.installConfigurationTable(guidNumber(n), &tables[0]) == EFI_SUCCESS) n++;
  EXPECT_GE(n, 16u);
  EXPECT_EQ(st.NumberOfTableEntries, n);
  EXPECT_EQ(firmware.installConfigurationTable(guidNumber(n + 1), &tables[0]), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(firmware.installConfigurationTable(guidNumber(0), &tables[1]), EFI_SUCCESS);
  EXPECT_EQ(st.NumberOfTableEntries, n);
}

}  // namespace
