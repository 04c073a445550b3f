#include "startup/hob_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "model/firmware/hob_list_builder.h"
#include "tests/startup/hob_test_guids.h"

namespace {

using hob_test::kOther;
using hob_test::kWanted;

const std::vector<std::uint8_t> kDataA = {0xA0, 0xA1};
const std::vector<std::uint8_t> kDataB = {0xB0, 0xB1};

UINT8 *at(model::HobListBuilder &hobs, std::size_t offset) { return static_cast<UINT8 *>(hobs.start()) + offset; }

TEST(FindGuidHob, ReturnsTheFirstMatchingGuidHobInListOrder) {
  model::HobListBuilder hobs;
  hobs.guidHob(kOther, kDataA).guidHob(kWanted, kDataA).guidHob(kWanted, kDataB).end();
  EXPECT_EQ(FindGuidHob(&kWanted, hobs.start()), at(hobs, 32));  // the second HOB: 24 + 8 bytes of padded data
}

// A name that differs from the wanted one in a single byte, any of the 16,
// is another GUID.
TEST(FindGuidHob, EveryByteOfTheNameCounts) {
  for (std::size_t byte = 0; byte < sizeof(EFI_GUID); byte++) {
    EFI_GUID nearMiss = kWanted;
    reinterpret_cast<std::uint8_t *>(&nearMiss)[byte] ^= 0x80;
    model::HobListBuilder hobs;
    hobs.guidHob(nearMiss, kDataA).guidHob(kWanted, kDataB).end();
    EXPECT_EQ(FindGuidHob(&kWanted, hobs.start()), at(hobs, 32)) << "byte " << byte;
  }
}

TEST(FindGuidHob, SkipsHobsOfOtherTypesWhoseBytesMatchTheName) {
  // A memory-allocation HOB whose bytes 8..23 happen to hold the wanted GUID.
  std::vector<std::uint8_t> body(16);
  std::memcpy(body.data(), &kWanted, sizeof kWanted);
  model::HobListBuilder hobs;
  hobs.otherHob(EFI_HOB_TYPE_MEMORY_ALLOCATION, body).guidHob(kWanted, kDataA).end();
  EXPECT_EQ(FindGuidHob(&kWanted, hobs.start()), at(hobs, 24));
}

TEST(FindGuidHob, ReturnsNullWhenTheListEndsFirst) {
  model::HobListBuilder hobs;
  hobs.guidHob(kOther, kDataA).end().guidHob(kWanted, kDataA);  // beyond the end HOB
  EXPECT_EQ(FindGuidHob(&kWanted, hobs.start()), nullptr);
}

struct MalformedCase {
  const char *name;
  std::uint16_t type;
  std::uint16_t length;
};

void PrintTo(const MalformedCase &c, std::ostream *os) { *os << c.name; }


class FindGuidHobMalformed : public ::testing::TestWithParam<MalformedCase> {};

// A length that cannot advance past a header (or a GUID HOB too short for its
// name) ends the walk as not found, instead of looping or running away.
TEST_P(FindGuidHobMalformed, EndsTheWalkAsNotFound) {
  const MalformedCase &c = GetParam();
  EFI_HOB_GENERIC_HEADER bad{c.type, c.length, 0};
  std::vector<std::uint8_t> raw(sizeof bad);
  std::memcpy(raw.data(), &bad, sizeof bad);
  model::HobListBuilder hobs;
  hobs.raw(raw).guidHob(kWanted, kDataA).end();
  EXPECT_EQ(FindGuidHob(&kWanted, hobs.start()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Lengths, FindGuidHobMalformed,
                         ::testing::Values(MalformedCase{"ZeroLengthGuidHob", EFI_HOB_TYPE_GUID_EXTENSION, 0},
                                           MalformedCase{"ZeroLengthOtherHob", EFI_HOB_TYPE_MEMORY_ALLOCATION, 0},
                                           MalformedCase{"ShorterThanHeader", EFI_HOB_TYPE_MEMORY_ALLOCATION, 4},
                                           MalformedCase{"GuidHobWithoutRoomForName", EFI_HOB_TYPE_GUID_EXTENSION, 8}),
                         [](const auto &info) { return std::string(info.param.name); });

// A length that is not a multiple of 8 would put the next header off its
// 8-byte boundary: the walk ends there as not found.
TEST(FindGuidHob, ALengthThatIsNoMultipleOfEightEndsTheWalk) {
  for (const std::uint16_t length : {12, 28, 33}) {
    std::vector<std::uint8_t> body(length - sizeof(EFI_HOB_GENERIC_HEADER), 0);
    model::HobListBuilder hobs;
    hobs.otherHob(EFI_HOB_TYPE_MEMORY_ALLOCATION, body).guidHob(kWanted, kDataA).end();
    EXPECT_EQ(FindGuidHob(&kWanted, hobs.start()), nullptr) << length;
  }
}

// A list that opens with the hand-off information HOB states where its end
// HOB lies; the walk never goes beyond it.
class FindGuidHobBoundedByHandoff : public ::testing::Test {
 protected:
  // Hand-off HOB, then the given HOBs; EfiEndOfHobList is set to the address
  // of the HOB that starts at endOffset.
  void build(const std::function<void(model::HobListBuilder &)> &hobsAfterHandoff, std::size_t endOffset) {
    hobs_.otherHob(EFI_HOB_TYPE_HANDOFF, std::vector<std::uint8_t>(sizeof(EFI_HOB_HANDOFF_INFO_TABLE) - 8, 0));
    hobsAfterHandoff(hobs_);
    auto *handoff = static_cast<EFI_HOB_HANDOFF_INFO_TABLE *>(hobs_.start());
    handoff->EfiEndOfHobList = reinterpret_cast<std::uintptr_t>(at(hobs_, endOffset));
  }
  model::HobListBuilder hobs_;
};

TEST_F(FindGuidHobBoundedByHandoff, FindsAHobWithinTheStatedEnd) {
  build([](auto &h) { h.guidHob(kOther, kDataA).guidHob(kWanted, kDataB).end(); }, 56 + 32 + 32);
  EXPECT_EQ(FindGuidHob(&kWanted, hobs_.start()), at(hobs_, 56 + 32));
}

TEST_F(FindGuidHobBoundedByHandoff, ALengthPointingPastTheStatedEndEndsTheWalk) {
  // The first GUID HOB claims 64 bytes where the stated end leaves it 32, and
  // so reaches the wanted HOB past the end.
  std::vector<std::uint8_t> longData(40, 0);
  build([&](auto &h) { h.guidHob(kOther, longData).guidHob(kWanted, kDataA).end(); }, 56 + 32);
  EXPECT_EQ(FindGuidHob(&kWanted, hobs_.start()), nullptr);
}

TEST_F(FindGuidHobBoundedByHandoff, AHobBeyondAnEarlyStatedEndIsNotFound) {
  build([](auto &h) { h.guidHob(kOther, kDataA).guidHob(kWanted, kDataB).end(); }, 56);
  EXPECT_EQ(FindGuidHob(&kWanted, hobs_.start()), nullptr);
}

// The data is returned only when the HOB's length covers the size asked for.
TEST(FindGuidHobData, ReturnsTheDataOnlyWhenTheHobCoversTheSize) {
  model::HobListBuilder hobs;
  hobs.guidHob(kWanted, std::vector<std::uint8_t>(16, 0)).end();
  EXPECT_EQ(FindGuidHobData(&kWanted, hobs.start(), 16), at(hobs, 24));
  EXPECT_EQ(FindGuidHobData(&kWanted, hobs.start(), 0), at(hobs, 24));
  EXPECT_EQ(FindGuidHobData(&kWanted, hobs.start(), 17), nullptr);
  EXPECT_EQ(FindGuidHobData(&kOther, hobs.start(), 1), nullptr);
}

// The model hands a list over at its exact size: a walk that runs past the
// last byte of a list without end HOB is caught by AddressSanitizer instead of
// finding spare zeros there.
#if defined(__SANITIZE_ADDRESS__)
TEST(FindGuidHobDeathTest, AWalkPastTheListIsReportedBySanitizer) {
  model::HobListBuilder hobs;
  hobs.guidHob(kOther, kDataA);  // no end HOB
  EXPECT_DEATH((void)FindGuidHob(&kWanted, hobs.start()), "heap-buffer-overflow");
}
#endif

}  // namespace
