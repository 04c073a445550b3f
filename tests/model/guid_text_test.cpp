// The registry form of a GUID: the firmware model keys protocols and
// variables by it and the reports print it.
#include <gtest/gtest.h>

#include "model/firmware/guid.h"

namespace {

TEST(GuidText, FormatsEveryFieldInUpperCaseHexWithItsWidth) {
  const EFI_GUID guid{0x0000ABCD, 0x00EF, 0x1A2B, {0x00, 0x9F, 0x0A, 0xB0, 0xC1, 0xD2, 0xE3, 0xF4}};
  EXPECT_EQ(model::formatGuid(guid), "0000ABCD-00EF-1A2B-009F-0AB0C1D2E3F4");
  const EFI_GUID ones{0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  EXPECT_EQ(model::formatGuid(ones), "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF");
}

TEST(GuidText, ParsesWhatItFormats) {
  const EFI_GUID guid{0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
  const auto parsed = model::parseGuid(model::formatGuid(guid));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_TRUE(model::operator==(*parsed, guid));
}

}  // namespace
