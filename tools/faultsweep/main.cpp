// faultsweep: runs each scenario once to take the census of its fault
// points, then once per fault point with that one fault injected, and judges
// every run by the oracles. With --sample N it runs at most N points of each
// kind in each operation at each place (the first and the last among them).
// With --pairs N it also runs N runs with two faults at once, pairs of points
// of two different kinds, the kind pairs taken in turn and the points of each
// kind spread over its operations and places. Prints per scenario a table of fault points per
// kind, runs and violations, each violation with its fault point and the
// first oracle it broke, and the worst virtual time per operation with the
// fault point behind it. Fault points are numbered in census order, so
// --point N replays the one a line names, with platsim's report of the run.
// Exit code 1 when any run violated an oracle, 2 for a bad scenario file.
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <tuple>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "model/robustness/checked_run.h"
#include "model/scenario/scenario_json.h"
#include "tools/faultsweep/point_replay.h"
#include "tools/faultsweep/power_loss.h"

namespace {

// The longest an operation took over all runs, and the fault point of that run.
struct WorstTime {
  model::OperationTime time;
  std::string point;
};

struct SweepResult {
  std::map<model::FaultKind, std::pair<std::size_t, std::size_t>> perKind;  // runs, violations
  std::pair<std::size_t, std::size_t> pairs;                                 // runs, violations
  std::map<model::FaultKind, std::size_t> points;                            // in the census
  std::vector<std::string> violations;
  std::map<std::string, WorstTime> worst;  // per operation
  std::size_t runs = 0;
};

void account(SweepResult &result, const std::string &scenario, const std::string &point, const model::CheckedRun &run) {
  result.runs++;
  for (const auto &time : run.times) {
    auto [at, fresh] = result.worst.try_emplace(time.name, WorstTime{time, point});
    if (!fresh && time.duration > at->second.time.duration) at->second = {time, point};
  }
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

// `count` pairs of points of two different kinds: the pairs of kinds in turn,
// and within each kind its points (one per operation and place) in turn, so
// that the pairs spread over kinds, operations and places as --sample does.
std::vector<std::vector<model::FaultPoint>> pairsOf(const std::vector<model::FaultPoint> &census, std::size_t count) {
  std::map<model::FaultKind, std::vector<model::FaultPoint>> byKind;
  for (auto &point : sample(census, 1)) byKind[point.kind].push_back(std::move(point));
  std::vector<std::pair<model::FaultKind, model::FaultKind>> kindPairs;
  for (auto a = byKind.begin(); a != byKind.end(); ++a)
    for (auto b = std::next(a); b != byKind.end(); ++b) kindPairs.emplace_back(a->first, b->first);
  std::vector<std::vector<model::FaultPoint>> chosen;
  if (kindPairs.empty()) return chosen;
  std::map<model::FaultKind, std::size_t> next;  // each kind's next point
  const auto take = [&](model::FaultKind kind) {
    const auto &points = byKind.at(kind);
    // A stride prime to most counts walks the points in an order unlike the census's.
    return points[(next[kind]++ * 7) % points.size()];
  };
  for (std::size_t i = 0; i < count; i++) {
    const auto &[first, second] = kindPairs[i % kindPairs.size()];
    chosen.push_back({take(first), take(second)});
  }
  return chosen;
}

SweepResult sweep(const std::filesystem::path &file, std::size_t perPlace, std::size_t pairs) {
  const std::string text = faultsweep::scenarioText(file);
  const std::string name = file.filename().string();

  SweepResult result;
  model::FaultPlan census;
  account(result, name, "no fault", faultsweep::runOnce(text, census));
  for (const auto &point : census.census()) result.points[point.kind]++;
  for (const auto &point : sample(census.census(), perPlace)) {
    model::FaultPlan plan(point);
    const model::CheckedRun run = faultsweep::runOnce(text, plan);
    auto &[runs, violations] = result.perKind[point.kind];
    runs++;
    if (run.violation) violations++;
    account(result, name, faultsweep::pointName(census.census(), point), run);
  }
  for (const auto &points : pairsOf(census.census(), pairs)) {
    model::FaultPlan plan(points);
    const model::CheckedRun run = faultsweep::runOnce(text, plan);
    result.pairs.first++;
    if (run.violation) result.pairs.second++;
    account(result, name,
            faultsweep::pointName(census.census(), points[0]) + " with " +
                faultsweep::pointName(census.census(), points[1]),
            run);
  }
  return result;
}

// A time above the general bound is one of the allowances: the operation's
// own longer bound, or the semaphore waits it made.
std::string allowanceText(const model::OperationTime &time) {
  if (time.duration <= model::kOperationBound) return "";
  std::string covered;
  if (time.base > model::kOperationBound) covered = fmt::format("its own bound of {}", model::milliseconds(time.base));
  if (time.semaphoreWait > 0)
    covered += fmt::format("{}{} of PMIC bus semaphore waits (at most {} a request)", covered.empty() ? "" : " and ",
                           model::milliseconds(time.semaphoreWait), model::milliseconds(model::kSemaphoreWaitAllowance));
  return fmt::format("\n      {:<28} above the {} bound by {}, within {}", "",
                     model::milliseconds(model::kOperationBound),
                     model::milliseconds(time.duration - model::kOperationBound),
                     covered.empty() ? "no allowance (a violation)" : covered);
}

void print(const std::string &scenario, const SweepResult &result) {
  std::cout << fmt::format("{}: {} runs, {} violations\n", scenario, result.runs, result.violations.size());
  std::cout << fmt::format("  {:<26} {:>6} {:>6} {:>10}\n", "fault kind", "points", "runs", "violations");
  for (const auto &[kind, counts] : result.perKind)
    std::cout << fmt::format("  {:<26} {:>6} {:>6} {:>10}\n", model::kindName(kind), result.points.at(kind), counts.first,
                             counts.second);
  if (result.pairs.first != 0)
    std::cout << fmt::format("  {:<26} {:>6} {:>6} {:>10}\n", "pairs of faults", "", result.pairs.first,
                             result.pairs.second);
  std::cout << fmt::format("  worst virtual time per operation (bound {} each, plus its allowances), under:\n",
                           model::milliseconds(model::kOperationBound));
  for (const auto &[operation, worst] : result.worst)
    std::cout << fmt::format("    {:<28} {:>12}  {}{}\n", operation, model::milliseconds(worst.time.duration), worst.point,
                             allowanceText(worst.time));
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
  std::size_t pairs = 0;
  std::optional<std::size_t> point;
  app.add_option("scenarios", files, "scenario files")->required()->check(CLI::ExistingFile);
  app.add_option("--sample", perPlace,
                 "run at most N fault points of each kind in each operation at each place, spread evenly (0: all)");
  app.add_option("--pairs", pairs,
                 "also run N runs with two faults at once, pairs of points of different kinds spread over "
                 "kinds, operations and places (0: none)");
  app.add_option("--point", point,
                 "replay fault point N of one scenario (as a line names it: \"point N: ...\") with platsim's report");
  bool powerLoss = false;
  app.add_flag("--power-loss", powerLoss,
               "cut the power before and after each SetVariable and table installation of the boot, then boot "
               "twice on the variables that survived");
  CLI11_PARSE(app, argc, argv);

  bool violated = false;
  try {
    if (point) {
      if (files.size() != 1) {
        std::cerr << "faultsweep: --point replays one scenario file\n";
        return 2;
      }
      return faultsweep::replayPoint(files.front(), *point, std::cout);
    }
    for (const auto &file : files) {
      if (powerLoss) {
        violated = printPowerLoss(file) || violated;
        continue;
      }
      const SweepResult result = sweep(file, perPlace, pairs);
      print(std::filesystem::path(file).filename().string(), result);
      violated = violated || !result.violations.empty();
    }
  } catch (const model::ScenarioError &e) {
    std::cerr << "faultsweep: " << e.what() << "\n";
    return 2;
  }
  return violated ? 1 : 0;
}
