/*
 * Runs a scenario under a fault plan, each time on a platform built anew from the file's text, and
 * replays a single numbered fault. A replay takes three runs: one under an empty plan to collect
 * the census that gives the points their numbers, one with the chosen fault for the oracles'
 * verdict, and one with the same fault through platsim's session for the report. FaultedHostDriver
 * stands between that session and the platform, so a stopped call or a reset becomes a note and
 * does not end the report.
 */
#include "tools/faultsweep/point_replay.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "model/driver_under_test.h"
#include "model/scenario/scenario_json.h"
#include "pmic/pmic_ops.h"
#include "startup/module_globals.h"
#include "tools/platsim/full_text_report.h"

namespace faultsweep {

namespace {

// What one operation of a faulted run may keep of its trace; the oracles
// that read the trace see this much of a very long operation.
constexpr std::size_t kTraceLimit = 200'000;

// The host build driven through the fault injector's front, as the checked
// run drives it: each call with its deadline, stopped past it, and nothing
// after a platform reset the driver requested.
class FaultedHostDriver final : public model::DriverUnderTest {
 public:
  FaultedHostDriver(model::Platform &platform, model::FaultInjector &injector) : platform_(platform), injector_(injector) {}
  EFI_STATUS boot() override { return platform_.boot(); }
  [[nodiscard]] const PMIC_OPS *pmicOps() const override { return mPmicOps; }
  model::PmicOutcome callPmic(const model::PmicCallRequest &call) override {
    // A non-empty ended_ marks the reset: each later call returns a default outcome and leaves the
    // clock and the injector alone.
    if (!ended_.empty()) return {};
    injector_.bindFront();
    injector_.enterOperation(call.slot->name);
    const model::Nanoseconds begin = platform_.clock().now();
    // The deadline is a point in virtual time, the present clock plus this operation's bound, so
    // time spent by the boot or earlier calls is not charged to this one.
    injector_.setDeadline(call.slot->name, begin + model::operationBound(mPmicType, call.slot->name), model::kSemaphoreWaitAllowance);
    model::PmicOutcome outcome;
    try {
      outcome = call.slot->invoke(*mPmicOps, call);
    } catch (const model::DeadlineExceeded &stopped) {
      notes_.push_back(fmt::format("{} stopped: {}", call.slot->name, stopped.what()));
    } catch (const model::PlatformReset &reset) {
      ended_ = fmt::format("{}: {}; no later call ran", call.slot->name, reset.what());
    }
    // Both handlers fall through to here, so a stopped call does not leave its deadline behind for
    // the next one.
    injector_.clearDeadline();
    return outcome;
  }
  // Stopped calls come in call order and the reset last, since no call runs after it.
  [[nodiscard]] std::vector<std::string> notes() const {
    auto all = notes_;
    if (!ended_.empty()) all.push_back(ended_);
    return all;
  }

 private:
  model::Platform &platform_;
  model::FaultInjector &injector_;
  std::vector<std::string> notes_;
  std::string ended_;
};

}  // namespace

std::string scenarioText(const std::filesystem::path &file) {
  std::ifstream in(file);
  if (!in) throw model::ScenarioError(fmt::format("{}: cannot be read", file.string()));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

model::CheckedRun runOnce(const std::string &text, model::FaultPlan &plan) {
  model::ScenarioDocument document = model::parseScenario(text);
  // The plan goes into the machine description first, because the platform is built from that
  // description on the next line.
  model::routeI2cDevicesThroughPlan(document.scenario.machine, plan);
  model::Platform platform(document.scenario);
  platform.trace().setLimit(kTraceLimit);
  model::FaultInjector injector(platform, plan);
  return model::runChecked(platform, injector, platform.hobList(), document.pmicCalls);
}

std::string pointName(const std::vector<model::FaultPoint> &census, const model::FaultPoint &point) {
  // Kind, index and status together identify a point. The point must come from this census, since
  // its number is its distance from the beginning.
  const auto at = std::find_if(census.begin(), census.end(), [&](const model::FaultPoint &p) {
    return p.kind == point.kind && p.index == point.index && p.status == point.status;
  });
  return fmt::format("point {}: {}", at - census.begin(), describe(point));
}

int replayPoint(const std::filesystem::path &file, std::size_t number, std::ostream &out) {
  const std::string text = scenarioText(file);
  model::FaultPlan census;
  // The verdict is dropped: this run only fills the census.
  runOnce(text, census);
  const auto &points = census.census();
  // Numbers start at zero: with 12 points, 11 is the last one and 12 is refused.
  if (number >= points.size()) {
    out << fmt::format("faultsweep: {} has {} fault points, 0 to {}\n", file.filename().string(), points.size(),
                       points.size() - 1);
    return 2;
  }
  const model::FaultPoint &point = points[number];
  model::FaultPlan plan(point);
  const model::CheckedRun checked = runOnce(text, plan);
  out << fmt::format("{}: {}\n", file.filename().string(), pointName(points, point));
  if (checked.violation)
    out << fmt::format("VIOLATION {} in {}: {}\n", checked.violation->oracle, checked.violatedIn, checked.violation->detail);
  else
    out << fmt::format("no oracle broken{}\n", checked.reset ? "; the run ended at a platform reset" : "");

  // The same run again, reported by platsim.
  model::ScenarioDocument document = model::parseScenario(text);
  // A fresh plan, since the one above has already been through a run.
  model::FaultPlan replayed(point);
  model::routeI2cDevicesThroughPlan(document.scenario.machine, replayed);
  model::Platform platform(document.scenario);
  model::FaultInjector injector(platform, replayed);
  FaultedHostDriver driver(platform, injector);
  const platsim::Session session = platsim::runSession(platform, driver, document.pmicCalls);
  out << "\nplatsim's report of this run:\n\n"
      << platsim::fullTextReport(platform, session, {document.description, {}}, platsim::allTrafficKinds());
  for (const auto &note : driver.notes()) out << note << "\n";
  // The exit code rests on the checked run; the platsim run only supplies the report.
  return checked.violation ? 1 : 0;
}

}  // namespace faultsweep
