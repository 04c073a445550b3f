// faultsweep: runs each scenario once to take the census of its fault
// points, then once per fault point with that one fault injected, and judges
// every run by the oracles. With --sample N it runs at most N points of each
// kind in each operation at each place (the first and the last among them). Prints per scenario a table of fault points per
// kind, runs and violations, each violation with its fault point and the
// first oracle it broke, and the worst virtual time per operation.
// Exit code 1 when any run violated an oracle, 2 for a bad scenario file.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <tuple>
#include <sstream>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "model/robustness/checked_run.h"
#include "tools/faultsweep/power_loss.h"
#include "model/scenario_json.h"

namespace {

// What one operation of a faulted run may keep of its trace; the oracles
// that read the trace see this much of a very long operation.
constexpr std::size_t kTraceLimit = 200'000;

struct SweepResult {
  std::map<model::FaultKind, std::pair<std::size_t, std::size_t>> perKind;  // runs, violations
  std::map<model::FaultKind, std::size_t> points;                            // in the census
  std::vector<std::string> violations;
  std::map<std::string, model::Nanoseconds> worst;  // per operation
  std::size_t runs = 0;
};

// One run of the scenario under `plan`, on a platform built afresh from the
// file's text so that no device state carries over from an earlier run.
model::CheckedRun runOnce(const std::string &text, model::FaultPlan &plan) {
  model::ScenarioDocument document = model::parseScenario(text);
  model::routeI2cDevicesThroughPlan(document.scenario.machine, plan);
  model::Platform platform(document.scenario);
  platform.trace().setLimit(kTraceLimit);
  model::FaultInjector injector(platform, plan);
  return model::runChecked(platform, injector, platform.hobList(), document.pmicCalls);
}

void account(SweepResult &result, const std::string &scenario, const std::string &point, const model::CheckedRun &run) {
  result.runs++;
  for (const auto &time : run.times) result.worst[time.name] = std::max(result.worst[time.name], time.duration);
  if (run.violation)
    result.violations.push_back(fmt::format("{}: {}: {} in {}: {}", scenario, point, run.violation->oracle,
                                            run.violatedIn, run.violation->detail));
}

// The census's points, at most `perPlace` (0: all) of each kind in each
// operation at each place (service and status, I2C address and direction,
// controller register), spread evenly over the run: every operation meets
// every kind of fault at every place it has one.
std::vector<model::FaultPoint> sample(const std::vector<model::FaultPoint> &census, std::size_t perPlace) {
  using Place = std::tuple<model::FaultKind, std::string, std::string, EFI_STATUS>;
  std::map<Place, std::vector<const model::FaultPoint *>> byPlace;
  for (const auto &point : census) byPlace[{point.kind, point.operation, point.where, point.status}].push_back(&point);
  std::vector<model::FaultPoint> chosen;
  for (const auto &[place, points] : byPlace) {
    const std::size_t take = perPlace == 0 ? points.size() : std::min(perPlace, points.size());
    for (std::size_t i = 0; i < take; i++)
      chosen.push_back(*points[take == 1 ? 0 : i * (points.size() - 1) / (take - 1)]);
  }
  return chosen;
}

SweepResult sweep(const std::filesystem::path &file, std::size_t perPlace) {
  std::ifstream in(file);
  if (!in) throw model::ScenarioError(fmt::format("{}: cannot read", file.string()));
  std::stringstream text;
  text << in.rdbuf();
  const std::string name = file.filename().string();

  SweepResult result;
  model::FaultPlan census;
  account(result, name, "no fault", runOnce(text.str(), census));
  for (const auto &point : census.census()) result.points[point.kind]++;
  for (const auto &point : sample(census.census(), perPlace)) {
    model::FaultPlan plan(point);
    const model::CheckedRun run = runOnce(text.str(), plan);
    auto &[runs, violations] = result.perKind[point.kind];
    runs++;
    if (run.violation) violations++;
    account(result, name, describe(point), run);
  }
  return result;
}

void print(const std::string &scenario, const SweepResult &result) {
  std::cout << fmt::format("{}: {} runs, {} violations\n", scenario, result.runs, result.violations.size());
  std::cout << fmt::format("  {:<26} {:>6} {:>6} {:>10}\n", "fault kind", "points", "runs", "violations");
  for (const auto &[kind, counts] : result.perKind)
    std::cout << fmt::format("  {:<26} {:>6} {:>6} {:>10}\n", model::kindName(kind), result.points.at(kind), counts.first,
                             counts.second);
  std::cout << "  worst virtual time per operation:\n";
  for (const auto &[operation, worst] : result.worst)
    std::cout << fmt::format("    {:<28} {:>12.3f} ms\n", operation, static_cast<double>(worst) / 1e6);
  for (const auto &violation : result.violations) std::cout << "  VIOLATION " << violation << "\n";
}

// Prints the power-loss sweep of one file; true when a cut broke a rule.
bool printPowerLoss(const std::string &file) {
  std::ifstream in(file);
  if (!in) throw model::ScenarioError(fmt::format("{}: cannot read", file));
  std::stringstream text;
  text << in.rdbuf();
  const auto result = faultsweep::sweepPowerLoss(model::parseScenario(text.str()).scenario);
  const std::string name = std::filesystem::path(file).filename().string();
  std::cout << fmt::format("{}: power cut at {} points, {} violations\n", name, result.points, result.violations.size());
  for (const auto &violation : result.violations) std::cout << "  VIOLATION " << name << ": " << violation << "\n";
  return !result.violations.empty();
}

}  // namespace

int main(int argc, char **argv) {
  CLI::App app{"faultsweep: inject every fault point of a scenario in turn and check the oracles after each run"};
  std::vector<std::string> files;
  std::size_t perPlace = 0;
  app.add_option("scenarios", files, "scenario files")->required()->check(CLI::ExistingFile);
  app.add_option("--sample", perPlace,
                 "run at most N fault points of each kind in each operation at each place, spread evenly (0: all)");
  bool powerLoss = false;
  app.add_flag("--power-loss", powerLoss,
               "cut the power before and after each SetVariable and table installation of the boot, then boot "
               "twice on the variables that survived");
  CLI11_PARSE(app, argc, argv);

  bool violated = false;
  try {
    for (const auto &file : files) {
      if (powerLoss) {
        violated = printPowerLoss(file) || violated;
        continue;
      }
      const SweepResult result = sweep(file, perPlace);
      print(std::filesystem::path(file).filename().string(), result);
      violated = violated || !result.violations.empty();
    }
  } catch (const model::ScenarioError &e) {
    std::cerr << "faultsweep: " << e.what() << "\n";
    return 2;
  }
  return violated ? 1 : 0;
}
