// A transfer the driver gives up on (a byte that comes late, a status
// register that freezes, a NACKed byte) is over on the wire before the PMIC
// bus semaphore goes back to the power unit, and no command left in the
// controller runs afterwards. Every point of each kind in a short run of
// variant 1 on a board that needs the semaphore, judged by the oracles of the
// checked run (the semaphore against the bus-6 traffic, the results against
// the bytes on the wire).
#include <gtest/gtest.h>

#include "model/robustness/checked_run.h"
#include "model/scenario/scenario_json.h"

namespace {

using model::FaultKind;
using model::FaultPlan;
using model::FaultPoint;

const char *const kVariant1 = R"({"platform_info": {"pmic_type": 1},
  "machine": {"power_unit": {"registers": {"0x104": "0x100"}},
              "devices": [{"kind": "variant1_pmic", "registers": {"0x26": "0x5A", "0x27": "0xC3"}}]},
  "pmic_calls": [{"op": "ReadRegister", "register": "0x26"},
                 {"op": "WriteRegister", "register": "0x27", "value": "0x3C"},
                 {"op": "ReadRegister", "register": "0x27"}]})";

model::CheckedRun runWith(FaultPlan &plan) {
  model::ScenarioDocument document = model::parseScenario(kVariant1);
  model::routeI2cDevicesThroughPlan(document.scenario.machine, plan);
  model::Platform platform(document.scenario);
  model::FaultInjector injector(platform, plan);
  return model::runChecked(platform, injector, platform.hobList(), document.pmicCalls, {});
}

TEST(BusGivenBackQuiet, EveryLateByteFrozenStatusAndDataNackLeavesAQuietBusBehind) {
  FaultPlan census;
  ASSERT_FALSE(runWith(census).violation);
  std::map<FaultKind, int> injected;
  for (const FaultPoint &point : census.census()) {
    if (point.kind != FaultKind::I2cLateByte && point.kind != FaultKind::ControllerPollStuck &&
        point.kind != FaultKind::I2cDataNack)
      continue;
    if (point.operation == "boot") continue;
    FaultPlan plan(point);
    const model::CheckedRun run = runWith(plan);
    EXPECT_FALSE(run.violation) << model::describe(point) << ": " << run.violation->oracle << " in "
                                << run.violatedIn << ": " << run.violation->detail;
    injected[point.kind]++;
  }
  EXPECT_GT(injected[FaultKind::I2cLateByte], 0);
  EXPECT_GT(injected[FaultKind::ControllerPollStuck], 10);
  EXPECT_GT(injected[FaultKind::I2cDataNack], 0);
}

}  // namespace
