// A conversion wait ends on its time budget (500 ms) before its pass count
// when each poll is slow: with the bus-6 controller clocked at a tenth of
// its rate, a poll (one register read) takes about 1 ms on the wire.
#include <gtest/gtest.h>

#include "model/scenario/scenario_json.h"
#include "pmic/pmic_ops.h"
#include "startup/module_globals.h"

namespace {

struct BudgetCase {
  const char *name;
  const char *scenario;
  std::uint64_t (*call)();
  std::uint64_t noResult;
};

TEST(AdcTimeBudget, ASlowPollEndsTheWaitOnTheBudgetBeforeThePassCount) {
  const BudgetCase cases[] = {
      {"variant 0 battery voltage",
       R"({"platform_info": {"pmic_type": 0}, "machine": {"i2c": {"6": {"clock_hz": 13300000}},
           "devices": [{"kind": "variant0_pmic", "conversion_time_ns": null}]}})",
       [] { return std::uint64_t{mPmicOps->GetBatteryVoltage()}; }, 0xFFFF},
      {"variant 1 battery identification",
       R"({"platform_info": {"pmic_type": 1}, "machine": {"i2c": {"6": {"clock_hz": 13300000}},
           "devices": [{"kind": "variant1_pmic", "conversion_time_ns": null}, {"kind": "charger"}]}})",
       [] { return std::uint64_t{mPmicOps->IsBatteryIdValid()}; }, FALSE},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    model::Platform platform(model::parseScenario(c.scenario).scenario);
    platform.boot();
    const model::Nanoseconds begin = platform.clock().now();
    EXPECT_EQ(c.call(), c.noResult);
    const model::Nanoseconds took = platform.clock().now() - begin;
    EXPECT_GE(took, 500'000'000u);
    EXPECT_LT(took, 510'000'000u);  // ended by the budget, well before 1000 polls (about 1 s)
  }
}

}  // namespace
