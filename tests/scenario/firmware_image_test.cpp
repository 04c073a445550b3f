// The firmware build's image is a PE32+ boot-service driver for x86-64 that a
// UEFI loader can place anywhere.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "tests/support/platform_test_support.h"

namespace {

using testing_support::readLe;

constexpr std::uint16_t kMachineAmd64 = 0x8664;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint16_t kSubsystemEfiBootServiceDriver = 11;
// A flag bit in the COFF characteristics; when set, the image can load only at its preferred base.
constexpr std::uint16_t kRelocationsStripped = 0x0001;
constexpr std::size_t kBaseRelocationDirectory = 5;

TEST(FirmwareImage, IsARelocatablePe32PlusBootServiceDriverForAmd64) {
  std::ifstream in(FIRMWARE_IMAGE, std::ios::binary);
  ASSERT_TRUE(in) << FIRMWARE_IMAGE << " is missing: build the firmware preset first";
  const std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  // Fatal, so a missing or truncated file stops here, before the header field at 0x3C is read.
  ASSERT_GE(image.size(), 0x200u);
  ASSERT_EQ(readLe(image, 0, 2), 0x5A4Du);  // "MZ"
  // The DOS header's field at 0x3C holds the file offset of the PE signature, so every later
  // offset builds on it.
  const std::size_t pe = readLe(image, 0x3C, 4);
  ASSERT_EQ(readLe(image, pe, 4), 0x00004550u);  // "PE\0\0"
  const std::size_t coff = pe + 4;
  EXPECT_EQ(readLe(image, coff, 2), kMachineAmd64);
  EXPECT_EQ(readLe(image, coff + 18, 2) & kRelocationsStripped, 0u);

  // The COFF header is 20 bytes long, its characteristics being the last two, at offset 18.
  const std::size_t optional = coff + 20;
  EXPECT_EQ(readLe(image, optional, 2), kPe32PlusMagic);
  EXPECT_EQ(readLe(image, optional + 68, 2), kSubsystemEfiBootServiceDriver);

  // Data directories start at offset 112 of the PE32+ optional header.
  const std::size_t directories = readLe(image, optional + 108, 4);
  // The directory count must exceed the zero-based index: with 5 entries the last index is 4, and
  // the read below would miss the table.
  ASSERT_GT(directories, kBaseRelocationDirectory);
  // Each entry is 8 bytes, a 4-byte RVA then a 4-byte size, so entry 5 lies at 112 + 40 = 152.
  const std::size_t relocations = optional + 112 + 8 * kBaseRelocationDirectory;
  EXPECT_NE(readLe(image, relocations, 4), 0u) << "no base relocation directory";
  EXPECT_NE(readLe(image, relocations + 4, 4), 0u) << "empty base relocation directory";
}

}  // namespace
