// Variant 3's InitPlatform walks the HOB list during the call for BoardId;
// the checked run judges that walk by the board steps on the wire against
// the first platform-information HOB of the list the firmware handed over.
// Each case takes the wire of a sound call on one board and judges it
// against a list that names another, as a walk that took another HOB, or
// none, would have acted.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/devices/variant3_board.h"
#include "model/robustness/board_steps.h"
#include "model/robustness/hob_walk.h"
#include "model/robustness/wire_log.h"
#include "pmic/pmic_ops.h"
#include "startup/module_globals.h"
#include "startup/platform_info.h"

namespace {

using Wire = std::vector<model::I2cTransaction>;

struct BoardCall {
  Wire wire;
  std::vector<std::uint8_t> hobList;
};

BoardCall initPlatformOn(std::uint8_t boardId) {
  model::Scenario scenario;
  scenario.firmware.platformInfo = model::PlatformInfoHob{boardId, 3};
  model::Variant3Board::attach(scenario.machine);
  model::Platform platform(scenario);
  platform.boot();
  model::WireLog wire(platform.machine());
  EXPECT_EQ(mPmicOps->InitPlatform(), EFI_SUCCESS);
  platform.clock().advance(1'000'000);
  platform.machine().catchUp();
  const auto list = platform.hobList();
  return {wire.segments(), {list.begin(), list.end()}};
}

// The list with its first platform-information HOB naming another board.
std::vector<std::uint8_t> sayingBoard(std::vector<std::uint8_t> list, std::uint8_t boardId) {
  static const EFI_GUID info = PLATFORM_INFO_HOB_GUID;
  const auto found = model::firstGuidHob(list, info);
  EXPECT_TRUE(found);
  list[found->offset + sizeof(EFI_HOB_GUID_TYPE) + __builtin_offsetof(PLATFORM_INFO, BoardId)] = boardId;
  return list;
}

TEST(BoardStepsOracle, DemandsTheStepsOfTheBoardTheFirstPlatformInformationHobNames) {
  struct Case {
    std::uint8_t calledOn, listSays;
    bool violated;
  } cases[] = {
      {8, 8, false},  {9, 9, false},  {10, 10, false}, {3, 3, false},   // sound calls
      {8, 9, true},   {8, 3, true},   {9, 8, true},    {10, 0, true},   // a board's steps the list does not name
      {3, 8, true},   {3, 10, true},                                    // the board's steps left out
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "called on board " << int(c.calledOn) << ", list says " << int(c.listSays));
    const BoardCall call = initPlatformOn(c.calledOn);
    const auto violation = model::checkBoardSteps(sayingBoard(call.hobList, c.listSays), call.wire);
    EXPECT_EQ(violation.has_value(), c.violated) << (violation ? violation->detail : "");
    if (violation) EXPECT_EQ(violation->oracle, "HOB walk");
  }
}

TEST(BoardStepsOracle, ExcusesMissingStepsOnlyWhereTheBusRefusedASegment) {
  BoardCall call = initPlatformOn(3);
  const auto board8List = sayingBoard(call.hobList, 8);
  ASSERT_TRUE(model::checkBoardSteps(board8List, call.wire));
  // A write to the secondary address refused: board 8's steps may have gone the same way.
  const auto secondary = std::find_if(call.wire.begin(), call.wire.end(),
                                      [](const model::I2cTransaction &s) { return s.address == 0x5E; });
  ASSERT_NE(secondary, call.wire.end());
  secondary->acked = false;
  EXPECT_FALSE(model::checkBoardSteps(board8List, call.wire));
  // A call that ended before the steps after board 8's went out.
  Wire early(call.wire.begin(), call.wire.begin() + 4);
  early.front().acked = true;
  EXPECT_FALSE(model::checkBoardSteps(board8List, early));
}

}  // namespace
