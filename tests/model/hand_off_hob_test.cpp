// A raw HOB list that starts with a hand-off HOB: its end-of-list field is
// made the address of the stated offset once the platform has placed the list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/platform.h"
#include "model/scenario/scenario_json.h"
#include "uefi/hob.h"

namespace {

// A hand-off HOB (its end-of-list field 0) and the end HOB.
std::string rawList() {
  return std::string("0100380000000000") + std::string(96, '0') + "FFFF080000000000";
}

TEST(HandOffHob, TheEndOfListFieldNamesTheStatedOffsetOfThePlacedList) {
  const std::string json = R"({"hob_list": {"raw": ")" + rawList() + R"(", "end_of_list_at": 56}})";
  model::Platform platform(model::parseScenario(json).scenario);
  const auto list = platform.hobList();
  std::uint64_t end;
  std::memcpy(&end, list.data() + __builtin_offsetof(EFI_HOB_HANDOFF_INFO_TABLE, EfiEndOfHobList), sizeof end);
  EXPECT_EQ(end, reinterpret_cast<std::uint64_t>(list.data()) + 56);
}

TEST(HandOffHob, AnEndOfListNeedsAListLongEnoughForAHandOffHob) {
  EXPECT_THROW(model::parseScenario(R"({"hob_list": {"raw": "FFFF080000000000", "end_of_list_at": 0}})"),
               model::ScenarioError);
  const std::string beyond = R"({"hob_list": {"raw": ")" + rawList() + R"(", "end_of_list_at": 65}})";
  EXPECT_THROW(model::parseScenario(beyond), model::ScenarioError);
}

}  // namespace
