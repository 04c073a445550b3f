// Fuzz target "scenario": the input is the text of a scenario file, read by
// the loader platsim uses. A file the loader accepts is built into a
// platform; with FUZZ_SCENARIO_BOOT=1 in the environment it is also booted
// and its PMIC calls are run under the oracles. A file the loader refuses
// must be refused with a scenario error: any other exception is a finding.
#include <cstdlib>

#include "fuzz/harness.h"
#include "fuzz/trace_log.h"
#include "model/robustness/checked_run.h"
#include "model/scenario_json.h"

namespace fuzz {

const char *const kTargetName = "fuzz_scenario";

std::optional<Finding> runInput(std::span<const std::uint8_t> input, std::ostream *log) {
  static const bool boot = [] {
    const char *option = std::getenv("FUZZ_SCENARIO_BOOT");
    return option != nullptr && option[0] == '1';
  }();
  model::ScenarioDocument document;
  try {
    document = model::parseScenario(std::string(input.begin(), input.end()));
  } catch (const model::ScenarioError &refused) {
    if (log) *log << "refused: " << refused.what() << "\n";
    return std::nullopt;
  }
  model::Platform platform(document.scenario);
  if (log) *log << "accepted: " << document.pmicCalls.size() << " PMIC calls\n";
  if (!boot && !log) return std::nullopt;
  platform.trace().setLimit(100'000);
  model::FaultPlan plan = model::FaultPlan::none();
  model::FaultInjector injector(platform, plan);
  const auto run = model::runChecked(platform, injector, platform.hobList(), document.pmicCalls,
                                     [&](const std::string &op, auto records) {
                                       if (log) logOperation(*log, op, records);
                                     });
  if (log) logTimes(*log, run);
  if (run.violation) return Finding{*run.violation, run.violatedIn};
  return std::nullopt;
}

}  // namespace fuzz
