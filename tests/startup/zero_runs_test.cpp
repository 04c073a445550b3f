// Packed load values unpack to exactly the bytes they were packed from,
// whatever mix of zero and literal runs, and over whatever the destination
// held before.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "startup/zero_runs.h"

namespace {

constexpr std::size_t kSize = 600;

constexpr ZERO_RUN_BYTES<kSize> pattern(int kind) {
  ZERO_RUN_BYTES<kSize> b = {};
  for (std::size_t i = 0; i < kSize; i++) {
    switch (kind) {
      case 0: b.Bytes[i] = 0; break;                                          // one long zero run
      case 1: b.Bytes[i] = static_cast<UINT8>(i % 251 + 1); break;            // literals longer than a count
      case 2: b.Bytes[i] = (i % 3 == 1) ? 0 : static_cast<UINT8>(i); break;   // lone zeros inside literals
      case 3: b.Bytes[i] = (i % 300 < 280) ? 0 : 0xA5; break;                 // zero runs longer than a count
      case 4: b.Bytes[i] = (i == 0 || i == kSize - 1) ? 0 : 7; break;        // a zero at each end
      default: break;
    }
  }
  return b;
}

template <int Kind>
void expectRoundTrip() {
  static constexpr auto bytes = pattern(Kind);
  static constexpr auto packed = PackZeroRuns<ZeroRunsLength(bytes)>(bytes);
  std::vector<UINT8> out(kSize, 0xEE);
  UnpackZeroRuns(out.data(), out.size(), packed.Bytes);
  EXPECT_EQ(std::vector<UINT8>(bytes.Bytes, bytes.Bytes + kSize), out) << "pattern " << Kind;
}

TEST(ZeroRuns, UnpackGivesBackThePackedBytes) {
  expectRoundTrip<0>();
  expectRoundTrip<1>();
  expectRoundTrip<2>();
  expectRoundTrip<3>();
  expectRoundTrip<4>();
}

TEST(ZeroRuns, MostlyZeroBytesPackSmall) {
  static constexpr auto zeros = pattern(0);
  static_assert(ZeroRunsLength(zeros) == 6);  // 255 + 255 + 90 zeros, no literal
  static constexpr auto sparse = pattern(3);
  static_assert(ZeroRunsLength(sparse) < 60);
}

}  // namespace
