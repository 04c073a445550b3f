// Simulation speed on every scenario of a folder: the virtual time the
// driver spent (the boot and the PMIC calls, without the idle time platsim
// puts between calls), the host time the simulation of it took, and their
// ratio. Host time is the median of several runs in this process, from the
// construction of the platform to the return of the last call; reading and
// parsing the scenario file is not counted, nor the reports platsim prints.
#include <fmt/core.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "model/platform.h"
#include "model/scenario_json.h"
#include "tools/platsim/session.h"

namespace {

struct Run {
  std::size_t accesses = 0;
  model::Nanoseconds virtualTime = 0;
  double hostNs = 0;
};

std::string readFile(const std::filesystem::path &file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error(fmt::format("cannot read {}", file.string()));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The scenario is parsed afresh for each run: its devices are shared
// objects that keep their state from one platform to the next.
Run runOnce(const std::string &text) {
  model::ScenarioDocument document = model::parseScenario(text);
  const auto begin = std::chrono::steady_clock::now();
  model::Platform platform(document.scenario);
  const platsim::Session session = platsim::runSession(platform, document.pmicCalls);
  const auto end = std::chrono::steady_clock::now();

  Run run;
  run.hostNs = std::chrono::duration<double, std::nano>(end - begin).count();
  for (const auto &op : session.operations) run.virtualTime += op.end - op.begin;
  for (const auto &record : platform.trace().records())
    if (std::holds_alternative<model::PrimitiveAccess>(record.event)) run.accesses++;
  return run;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char **argv) {
  CLI::App app{"scenario_bench: simulation speed on every scenario of a folder"};
  std::string folder = "scenarios";
  unsigned runs = 15;
  app.add_option("--scenarios", folder, "folder of scenario files (*.json)")->check(CLI::ExistingDirectory);
  app.add_option("--runs", runs, "runs per scenario; the host time is their median")->check(CLI::Range(1u, 1000u));
  CLI11_PARSE(app, argc, argv);

  std::vector<std::filesystem::path> files;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  std::sort(files.begin(), files.end());

  fmt::print("{} runs per scenario; host time is the median\n\n", runs);
  fmt::print("{:<34} {:>9} {:>12} {:>11} {:>9} {:>9}\n", "scenario", "accesses", "virtual us", "host us",
             "x real", "ns/acc");
  for (const auto &file : files) {
    const std::string text = readFile(file);
    std::vector<double> hostNs;
    Run run;
    for (unsigned i = 0; i < runs; i++) {
      run = runOnce(text);
      hostNs.push_back(run.hostNs);
    }
    const double host = median(hostNs);
    fmt::print("{:<34} {:>9} {:>12.1f} {:>11.1f} {:>9.1f} {:>9.1f}\n", file.stem().string(), run.accesses,
               static_cast<double>(run.virtualTime) / 1e3, host / 1e3, static_cast<double>(run.virtualTime) / host,
               run.accesses ? host / static_cast<double>(run.accesses) : 0.0);
  }
}
