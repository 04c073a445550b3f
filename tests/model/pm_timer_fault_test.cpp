// A scenario's broken PM timer, from the boot or from a step: its port reads
// a count that no longer moves, or all ones, from the stated moment on.
#include <gtest/gtest.h>

#include "model/devices/pm_timer.h"
#include "model/platform.h"
#include "model/scenario/scenario_json.h"
#include "model/scenario/scenario_pmic_calls.h"

namespace {

using model::Nanoseconds;

std::uint32_t readTimerAt(model::Platform &platform, Nanoseconds at) {
  platform.clock().advance(at - platform.clock().now());
  return platform.machine().read(model::AddressSpace::Io, 32, model::kPmTimerPort);
}

TEST(PmTimerFault, AMachineFieldBreaksTheTimerAfterItsDelay) {
  struct Case {
    const char *json;
    std::uint32_t at9us;  // the reading at 9 us; it runs until 5 us
  };
  const Case cases[] = {
      {R"({"machine": {"pm_timer_fault": {"reads": "stopped", "after_ns": 5000}}})", model::pmTimerCount(5000)},
      {R"({"machine": {"pm_timer_fault": {"reads": "all_ones", "after_ns": 5000}}})", 0xFFFFFFFF},
  };
  for (const auto &c : cases) {
    model::Platform platform(model::parseScenario(c.json).scenario);
    EXPECT_EQ(readTimerAt(platform, 1000), model::pmTimerCount(1000)) << c.json;
    EXPECT_EQ(readTimerAt(platform, 9000), c.at9us) << c.json;
    EXPECT_EQ(readTimerAt(platform, 90000), c.at9us) << c.json;
  }
}

TEST(PmTimerFault, AStepBreaksTheTimerCountedFromWhenItRuns) {
  const auto document =
      model::parseScenario(R"({"pmic_calls": [{"platform": {"pm_timer_fault": {"reads": "stopped", "after_ns": 2000}}}]})");
  model::Platform platform(document.scenario);
  readTimerAt(platform, 10000);  // each read costs the port's access time
  const Nanoseconds step = platform.clock().now();
  std::get<model::ScenarioStep>(document.pmicCalls.front()).apply(platform);
  EXPECT_EQ(readTimerAt(platform, step + 1000), model::pmTimerCount(step + 1000));
  EXPECT_EQ(readTimerAt(platform, step + 20000), model::pmTimerCount(step + 2000));
}

TEST(PmTimerFault, AFaultOfNoKnownReadingIsRefused) {
  EXPECT_THROW(model::parseScenario(R"({"machine": {"pm_timer_fault": {"reads": "slow"}}})"), model::ScenarioError);
  EXPECT_THROW(model::parseScenario(R"({"machine": {"pm_timer_fault": {"after_ns": 5}}})"), model::ScenarioError);
}

}  // namespace
