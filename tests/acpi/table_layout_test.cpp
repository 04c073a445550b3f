// The installed tables, byte for byte against their layout written out
// field by field from the table descriptions.
#include <gtest/gtest.h>

#include "model/platform.h"
#include "tests/support/platform_test_support.h"

namespace {

using testing_support::Bytes;

// Writes the 36-byte header that opens each expected table, with le(offset, value, width) for
// numbers and ascii for text. Byte 9, the checksum, is skipped, because withoutChecksum zeroes it
// in the installed table before the two are compared.
void header(Bytes &b, const char *signature, std::uint32_t length, std::uint8_t revision, const std::string &oemId,
            const std::string &oemTableId, std::uint32_t oemRevision, std::uint32_t creatorId,
            std::uint32_t creatorRevision) {
  b.ascii(0, signature).le(4, length, 4).le(8, revision, 1).ascii(10, oemId).ascii(16, oemTableId);
  b.le(24, oemRevision, 4).le(28, creatorId, 4).le(32, creatorRevision, 4);
}

std::vector<std::uint8_t> expectedLpit() {
  Bytes b(260);
  // The length 8 is passed because the table ID ends in two NULs; built from the bare literal, the
  // string would stop after six characters.
  header(b, "LPIT", 260, 1, "PELTRO", std::string("O R B \0\0", 8), 5, 0x5446534D, 0x0100000D);
  const std::uint64_t counters[] = {0x633, 0x630, 0x631, 0x632};
  for (std::size_t i = 0; i < 4; i++) {
    // Each state takes 56 bytes after the header: state 0 starts at 36, state 3 at 204 and ends at
    // 260, the table's length.
    const std::size_t d = 36 + 56 * i;
    b.le(d + 0, 0, 4).le(d + 4, 56, 4).le(d + 8, i, 2).le(d + 12, 0, 4);
    b.le(d + 16, 0x7F, 1).le(d + 17, 1, 1).le(d + 18, 2, 1).le(d + 19, 0, 1).le(d + 20, 0x64, 8);
    b.le(d + 28, 15000, 4).le(d + 32, 5000, 4);
    b.le(d + 36, 0x7F, 1).le(d + 37, 64, 1).le(d + 38, 0, 1).le(d + 39, 0, 1).le(d + 40, counters[i], 8);
    b.le(d + 48, 0, 8);
  }
  return b.get();
}

std::vector<std::uint8_t> expectedBcfg() {
  Bytes b(313);
  // With just the header written, the 277 bytes after it must match what a fresh Bytes holds.
  header(b, "BCFG", 313, 1, "VOREX ", "BATTCONF", 1, 0x49504341 /* "ACPI" */, 0);
  return b.get();
}

// Writes one resource group at offset g: 24 bytes of group header, 28 of shared information, a
// 12-byte controller descriptor and 12 bytes per channel. The length is passed in, not computed,
// so the caller must keep it equal to 64 + 12 * channels.
void csrtGroup(Bytes &b, std::size_t g, std::uint32_t length, std::uint16_t revision, std::uint32_t gsi,
               std::uint8_t channels, std::uint16_t baseRequestLine, const char *controllerUid) {
  b.le(g, length, 4).ascii(g + 4, "KADO").le(g + 8, 0, 4).le(g + 12, 0x9C60, 2).le(g + 14, 0, 2);
  b.le(g + 16, revision, 2).le(g + 18, 0, 2).le(g + 20, 28, 4);
  const std::size_t s = g + 24;
  b.le(s, 1, 2).le(s + 2, 0, 2).le(s + 4, 0x55AA55AA, 4).le(s + 8, 0, 4).le(s + 12, gsi, 4);
  b.le(s + 16, 2, 1).le(s + 17, 0, 1).le(s + 18, channels, 1).le(s + 19, 32, 1);
  b.le(s + 20, baseRequestLine, 2).le(s + 22, 16, 2).le(s + 24, 0x1000, 4);
  b.le(g + 52, 12, 4).le(g + 56, 3, 2).le(g + 58, 1, 2).ascii(g + 60, controllerUid);
  for (std::size_t c = 0; c < channels; c++) {
    const std::size_t d = g + 64 + 12 * c;
    b.le(d, 12, 4).le(d + 4, 3, 2).le(d + 6, 0, 2).ascii(d + 8, "CHA" + std::to_string(c));
  }
}

std::vector<std::uint8_t> expectedCsrt() {
  Bytes b(332);
  header(b, "CSRT", 332, 0, "VOREX ", "MERIDUSK", 5, 0x5446534D, 0x0100000D);
  // Six channels give 64 + 72 = 136 bytes, so the next group starts at 36 + 136 = 172; its eight
  // channels give 160 bytes and end at 332.
  csrtGroup(b, 36, 136, 2, 42, 6, 0, "SPI ");
  csrtGroup(b, 172, 160, 3, 43, 8, 16, "I2C ");
  return b.get();
}

std::vector<std::uint8_t> expectedPram(std::uint64_t base, std::uint32_t size) {
  Bytes b(48);
  header(b, "PRAM", 48, 1, "      ", std::string(8, '\0'), 1, 0, 0);
  b.le(36, base, 8).le(44, size, 4);
  return b.get();
}

// The installed bytes with the checksum byte set back to the template's 0,
// after checking that the installer's checksum makes the table sum to zero.
std::vector<std::uint8_t> withoutChecksum(std::vector<std::uint8_t> table) {
  std::uint8_t sum = 0;
  for (auto byte : table) sum = static_cast<std::uint8_t>(sum + byte);
  // EXPECT, since gtest's ASSERT macros return without a value and so do not compile in a function
  // that returns a vector.
  EXPECT_EQ(sum, 0) << "checksum of " << std::string(table.begin(), table.begin() + 4);
  table[9] = 0;
  return table;
}

TEST(TableLayout, TheDefaultPlatformPublishesEveryTableByteForByte) {
  model::Platform platform;
  ASSERT_EQ(platform.boot(), EFI_SUCCESS);
  const auto &tables = platform.firmware().acpiTables();
  ASSERT_EQ(tables.tables().size(), 4u);
  EXPECT_EQ(withoutChecksum(tables.find("LPIT")->bytes), expectedLpit());
  EXPECT_EQ(withoutChecksum(tables.find("BCFG")->bytes), expectedBcfg());
  EXPECT_EQ(withoutChecksum(tables.find("CSRT")->bytes), expectedCsrt());
  EXPECT_EQ(withoutChecksum(tables.find("PRAM")->bytes), expectedPram(0x7F000000, 0x1000000));
}

}  // namespace
