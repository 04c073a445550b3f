// The bounds of the HOB walk: a hand-off HOB too short to state the list's
// end leaves the end HOB to end the walk, and a walk whose next header would
// begin past the stated end stops there.
#include "startup/hob_list.h"

#include <gtest/gtest.h>

#include "model/firmware/hob_list_builder.h"
#include "tests/startup/hob_test_guids.h"

namespace {

using hob_test::kOther;
using hob_test::kWanted;
const std::vector<std::uint8_t> kData = {0xA0, 0xA1};

TEST(HobListBounds, AHandoffHobTooShortToStateTheEndLeavesTheEndHobToEndTheWalk) {
  model::HobListBuilder hobs;
  hobs.otherHob(EFI_HOB_TYPE_HANDOFF, std::vector<std::uint8_t>(8)).guidHob(kWanted, kData).end();
  EXPECT_EQ(FindGuidHob(&kWanted, hobs.start()), static_cast<UINT8 *>(hobs.start()) + 16);
}

TEST(HobListBounds, AWalkWhoseNextHeaderBeginsPastTheStatedEndStops) {
  model::HobListBuilder hobs;
  hobs.otherHob(EFI_HOB_TYPE_HANDOFF, std::vector<std::uint8_t>(sizeof(EFI_HOB_HANDOFF_INFO_TABLE) - 8))
      .guidHob(kOther, kData)
      .guidHob(kWanted, kData)
      .end();
  // The stated end HOB at offset 80: the list's limit is 88, where the
  // wanted HOB's header would begin.
  auto *handoff = static_cast<EFI_HOB_HANDOFF_INFO_TABLE *>(hobs.start());
  handoff->EfiEndOfHobList = reinterpret_cast<std::uintptr_t>(hobs.start()) + 80;
  EXPECT_EQ(FindGuidHob(&kWanted, hobs.start()), nullptr);
  EXPECT_NE(FindGuidHob(&kOther, hobs.start()), nullptr);
}

}  // namespace
