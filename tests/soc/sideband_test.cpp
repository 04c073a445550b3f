/*
 * Checks how PCI configuration addresses are formed and how sideband messages pass through three
 * 32-bit memory-mapped registers: control at 0xE00000D0, data at 0xE00000D4 and extension at
 * 0xE00000D8. The tests run the driver's calls against the simulated machine, then compare the
 * recorded accesses and the power unit's register values. Writing the control word starts a
 * message, so the extension, and for a write the data, must already be in place.
 */
#include <gtest/gtest.h>

#include "soc/hardware_access.h"
#include "tests/support/hardware_fixture.h"

namespace {

using model::AccessKind;
using testing_support::HardwareTest;

TEST(PciConfigAddress, PlacesBusDeviceFunctionAndOffsetAboveTheBase) {
  struct Case { UINTN bus, device, function; UINT32 offset; UINTN address; };
  // Bus, device and function are shifted left by 20, 15 and 12 bits: device 24, function 7, offset
  // 0x14 gives 0xE0000000 + 0xC0000 + 0x7000 + 0x14 = 0xE00C7014.
  const Case cases[] = {
      {0, 0, 0, 0xD0, 0xE00000D0}, {0, 31, 0, 0x08, 0xE00F8008}, {0, 31, 0, 0x44, 0xE00F8044},
      {0, 24, 1, 0x00, 0xE00C1000}, {0, 24, 7, 0x14, 0xE00C7014}, {255, 31, 7, 0xFFF, 0xEFFFFFFF},
  };
  for (const auto &c : cases)
    EXPECT_EQ(PciConfigAddress(c.bus, c.device, c.function, c.offset), c.address) << std::hex << c.address;
}

class Sideband : public HardwareTest {
 protected:
  void SetUp() override { start(); }
};

// Register -> extension word and control words of a read and of a write.
struct MessageWords { UINT32 reg, extension, readControl, writeControl; };
// The control word holds only the register's low byte, in bits 15..8, and the rest goes in the
// extension: 0x10E splits into 0x100 and 0x0E, giving 0x06040EF0 for a read.
constexpr MessageWords kWords[] = {
    {0x006, 0x000, 0x060406F0, 0x070406F0}, {0x007, 0x000, 0x060407F0, 0x070407F0},
    {0x104, 0x100, 0x060404F0, 0x070404F0}, {0x10D, 0x100, 0x06040DF0, 0x07040DF0},
    {0x10E, 0x100, 0x06040EF0, 0x07040EF0}, {0x137, 0x100, 0x060437F0, 0x070437F0},
};

TEST_F(Sideband, ReadWritesExtensionThenControlThenReadsData) {
  for (const auto &w : kWords) {
    // The register number is part of the value, so an answer from another register in the table
    // would not match.
    machine().powerUnit().set(w.reg, 0x5A000000 | w.reg);
    trace().clear();
    EXPECT_EQ(SidebandRead(4, w.reg), 0x5A000000 | w.reg);
    const auto a = accesses();
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].kind, AccessKind::MmioWrite);
    EXPECT_EQ(a[0].address, 0xE00000D8u);
    EXPECT_EQ(a[0].value, w.extension);
    EXPECT_EQ(a[1].kind, AccessKind::MmioWrite);
    EXPECT_EQ(a[1].address, 0xE00000D0u);
    EXPECT_EQ(a[1].value, w.readControl) << std::hex << w.reg;
    EXPECT_EQ(a[2].kind, AccessKind::MmioRead);
    EXPECT_EQ(a[2].address, 0xE00000D4u);
    EXPECT_EQ(a[2].width, 32u);
  }
}

TEST_F(Sideband, WriteWritesExtensionThenDataThenControl) {
  for (const auto &w : kWords) {
    trace().clear();
    SidebandWrite(4, w.reg, 0xC0DE0000 | w.reg);
    const auto a = accesses();
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(testing_support::asWrites(a),
              (std::vector<testing_support::RegisterWrite>{
                  {0xE00000D8, w.extension}, {0xE00000D4, 0xC0DE0000 | w.reg}, {0xE00000D0, w.writeControl}}));
    EXPECT_EQ(machine().powerUnit().value(w.reg), 0xC0DE0000 | w.reg);
  }
}

TEST_F(Sideband, ReadModifyWriteIsTwoCompleteMessages) {
  machine().powerUnit().set(0x006, 0x08000001);
  // The read completes before the write begins, since its result forms the value: 0x08000001 loses
  // bit 27 and gains bit 26, giving 0x04000001.
  SidebandWrite(4, 0x006, (SidebandRead(4, 0x006) & ~0x08000000u) | 0x04000000u);
  const auto m = sideband();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_FALSE(m[0].write);
  EXPECT_TRUE(m[1].write);
  EXPECT_EQ(m[1].value, 0x04000001u);
  EXPECT_EQ(accesses().size(), 6u);
}

}  // namespace

namespace {

// The mailbox moves only the bytes its control word enables (bits 7..4): a
// write leaves the other bytes of the unit's register alone, a read gives 0
// in them.
TEST_F(Sideband, TheMailboxHonoursItsByteEnables) {
  machine().powerUnit().set(0x006, 0x11223344);
  WriteMmio32(0xE00000D8, 0);
  WriteMmio32(0xE00000D4, 0xAABBCCDD);
  WriteMmio32(0xE00000D0, 0x07040630);  // write, bytes 1..0
  EXPECT_EQ(machine().powerUnit().value(0x006), 0x1122CCDDu);
  // Enable bits 0xC select the upper two bytes, so 0x1122CCDD reads as 0x11220000.
  WriteMmio32(0xE00000D0, 0x060406C0);  // read, bytes 3..2
  EXPECT_EQ(ReadMmio32(0xE00000D4), 0x11220000u);
}

}  // namespace
