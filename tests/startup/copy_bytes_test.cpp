#include "startup/copy_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

struct CopyCase {
  const char *name;
  std::ptrdiff_t destinationOffset;  // from the source's start
  std::size_t length;
};

void PrintTo(const CopyCase &c, std::ostream *os) { *os << c.name; }


class CopyBytesTest : public ::testing::TestWithParam<CopyCase> {};

// Every destination byte must end up holding what its source byte held before
// the copy, and nothing outside the destination may move (0xFF sentinels).
TEST_P(CopyBytesTest, LeavesDestinationHoldingTheOriginalSourceBytes) {
  const CopyCase &c = GetParam();
  std::array<UINT8, 96> buffer;
  buffer.fill(0xFF);
  const std::size_t source = 32;
  for (std::size_t i = 0; i < 32; i++) buffer[source + i] = static_cast<UINT8>(0x10 + i);
  std::array<UINT8, 96> expected = buffer;
  std::memmove(&expected[source + c.destinationOffset], &buffer[source], c.length);

  UINT8 *destination = &buffer[source + c.destinationOffset];
  EXPECT_EQ(CopyBytes(destination, &buffer[source], c.length), destination);
  EXPECT_EQ(buffer, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Overlaps, CopyBytesTest,
    ::testing::Values(CopyCase{"DestinationTwoAboveLength8", 2, 8},      // backward byte copy
                      CopyCase{"DestinationThreeBelowLength16", -3, 16},  // forward words read before written
                      CopyCase{"DestinationOneAboveLength17", 1, 17},
                      CopyCase{"DisjointAboveLength6", 24, 6},             // bytes only
                      CopyCase{"DisjointBelowLength8", -24, 8},            // one word only
                      CopyCase{"DisjointAboveLength13", 20, 13},           // word and bytes
                      CopyCase{"SameAddressLength9", 0, 9},
                      CopyCase{"LengthZero", 2, 0},
                      CopyCase{"DestinationJustPastSourceEnd", 8, 8}),     // adjacent, no overlap
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
