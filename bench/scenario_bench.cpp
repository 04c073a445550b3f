// Simulation speed on every scenario of a folder: the virtual time the
// driver spent (the boot and the PMIC calls, without the idle time platsim
// puts between calls), the host time the simulation of it took, and their
// ratio. Host time is the median of several runs in this process, from the
// boot to the return of the last call. Building the platform from the
// scenario comes before and is shown apart (setup); reading and parsing the
// scenario file is not counted, nor the reports platsim prints.
#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "model/platform.h"
#include "model/scenario/scenario_json.h"
#include "tools/platsim/session.h"

namespace {

struct Run {
  std::size_t accesses = 0;
  model::Nanoseconds virtualTime = 0;
  double setupNs = 0;
  double hostNs = 0;
};

std::string readFile(const std::filesystem::path &file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error(fmt::format("cannot read {}", file.string()));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each run builds its platform from a copy of the scenario, with devices of
// its own in their initial state.
Run runOnce(const model::ScenarioDocument &document) {
  const auto setup = std::chrono::steady_clock::now();
  model::Platform platform(document.scenario);
  model::HostDriver driver(platform);
  const auto begin = std::chrono::steady_clock::now();
  const platsim::Session session = platsim::runSession(platform, driver, document.pmicCalls);
  const auto end = std::chrono::steady_clock::now();

  Run run;
  run.setupNs = std::chrono::duration<double, std::nano>(begin - setup).count();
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
  // Arguments: [FOLDER [RUNS]]; the folder of scenario files (*.json),
  // scenarios/ by default, and the runs per scenario, 15 by default.
  const std::filesystem::path folder = argc > 1 ? argv[1] : "scenarios";
  const unsigned runs = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 15;
  if (argc > 3 || runs == 0 || runs > 1000 || !std::filesystem::is_directory(folder)) {
    fmt::print(stderr, "usage: scenario_bench [FOLDER [RUNS (1..1000)]]\n");
    return 2;
  }

  std::vector<std::filesystem::path> files;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  std::sort(files.begin(), files.end());

  fmt::print("{} runs per scenario; host time is the median\n\n", runs);
  fmt::print("{:<34} {:>9} {:>12} {:>9} {:>11} {:>9} {:>9}\n", "scenario", "accesses", "virtual us", "setup us",
             "host us", "x real", "ns/acc");
  for (const auto &file : files) {
    const model::ScenarioDocument document = model::parseScenario(readFile(file));
    std::vector<double> setupNs;
    std::vector<double> hostNs;
    Run run;
    for (unsigned i = 0; i < runs; i++) {
      run = runOnce(document);
      setupNs.push_back(run.setupNs);
      hostNs.push_back(run.hostNs);
    }
    const double host = median(hostNs);
    fmt::print("{:<34} {:>9} {:>12.1f} {:>9.1f} {:>11.1f} {:>9.1f} {:>9.1f}\n", file.stem().string(), run.accesses,
               static_cast<double>(run.virtualTime) / 1e3, median(setupNs) / 1e3, host / 1e3,
               static_cast<double>(run.virtualTime) / host,
               run.accesses ? host / static_cast<double>(run.accesses) : 0.0);
  }
}
