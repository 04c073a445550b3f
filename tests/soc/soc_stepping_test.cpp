/*
 * Runs the stepping lookup for all 256 revision bytes, set in turn on the simulated platform
 * controller, and compares each result with the table. Each call must make exactly one 8-bit read,
 * at 0xE00F8008, so a result kept from an earlier call would fail.
 */
#include <gtest/gtest.h>

#include <map>

#include "soc/soc_stepping.h"
#include "tests/support/hardware_fixture.h"

namespace {

using testing_support::HardwareTest;

// Revision AND 0xFC -> stepping; every value not listed gives 32.
const std::map<std::uint8_t, UINT32> kSteppings = {
    {0x00, 0},  {0x04, 1},  {0x08, 2},  {0x0C, 3},  {0x10, 8},  {0x14, 9},  {0x18, 10}, {0x1C, 11},
    {0x20, 16}, {0x24, 17}, {0x28, 18}, {0x2C, 19}, {0x30, 24}, {0x34, 25}, {0x38, 26}, {0x3C, 27},
    {0x80, 4},  {0x84, 5},  {0x88, 6},  {0x8C, 7},  {0x90, 12}, {0x94, 13}, {0x98, 14}, {0x9C, 15},
    {0xA0, 20}, {0xA4, 21}, {0xA8, 22}, {0xAC, 23}, {0xB0, 28}, {0xB4, 29}, {0xB8, 30}, {0xBC, 31},
};

class SocStepping : public HardwareTest {
 protected:
  void SetUp() override { start(); }
};

TEST_F(SocStepping, EveryRevisionByteGivesItsStepping) {
  for (unsigned revision = 0; revision < 256; revision++) {
    machine().platformController().setRevision(static_cast<std::uint8_t>(revision));
    trace().clear();
    // The low two bits do not affect the result: 0x87 is looked up as 0x84 and gives 5, while 0x40
    // has no entry and gives 32.
    const auto it = kSteppings.find(static_cast<std::uint8_t>(revision & 0xFC));
    EXPECT_EQ(GetSocStepping(), it == kSteppings.end() ? 32u : it->second) << "revision " << revision;
    const auto a = accesses();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].address, 0xE00F8008u);
    EXPECT_EQ(a[0].width, 8u);
  }
}

}  // namespace
