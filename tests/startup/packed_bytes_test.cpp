// Packed load values unpack to exactly the bytes they were packed from,
// whatever mix of zero runs, literals and repeats, and over whatever the
// destination held before.
#include <gtest/gtest.h>

#include <vector>

#include "startup/packed_bytes.h"

namespace {

constexpr std::size_t kSize = 400;

constexpr PACKED_BYTES<kSize> pattern(int kind) {
  PACKED_BYTES<kSize> b = {};
  for (std::size_t i = 0; i < kSize; i++) {
    switch (kind) {
      case 0: b.Bytes[i] = 0; break;                                             // zero runs longer than a token
      case 1: b.Bytes[i] = static_cast<UINT8>((i * i * 7 + i * 3) % 253 + 1); break;  // literals longer than a token
      case 2: b.Bytes[i] = (i % 3 == 1) ? 0 : static_cast<UINT8>(i * 13); break;  // lone zeros inside literals
      case 3: b.Bytes[i] = static_cast<UINT8>(i % 12 < 4 ? 0x0C + i % 12 : 0); break;  // a record repeated
      case 4: b.Bytes[i] = static_cast<UINT8>(i < 300 ? (i * 31) % 256 : ((i - 290) * 31) % 256); break;  // a far repeat
      case 5: b.Bytes[i] = (i == 0 || i == kSize - 1) ? 0 : 0x55; break;        // a byte run, a zero at each end
      default: break;
    }
  }
  return b;
}

template <int Kind>
std::size_t expectRoundTrip() {
  static constexpr auto bytes = pattern(Kind);
  static constexpr auto packed = PackBytes<PackedLength(bytes)>(bytes);
  std::vector<UINT8> out(kSize, 0xEE);
  UnpackBytes(out.data(), out.size(), packed.Bytes);
  EXPECT_EQ(std::vector<UINT8>(bytes.Bytes, bytes.Bytes + kSize), out) << "pattern " << Kind;
  return sizeof packed.Bytes;
}

TEST(PackedBytes, UnpackGivesBackThePackedBytes) {
  EXPECT_EQ(expectRoundTrip<0>(), 7u);  // six full zero tokens and one of 16
  expectRoundTrip<1>();
  expectRoundTrip<2>();
  EXPECT_LT(expectRoundTrip<3>(), 16u);  // one record, then copies of it
  expectRoundTrip<4>();
  EXPECT_LT(expectRoundTrip<5>(), 16u);  // a copy from one byte back repeats it
}

}  // namespace
