// Runs the inputs of one fuzz target as the fuzzer would (no log) and prints
// where their time goes: inputs a second; host time per input, split into
// building, booting and dropping the platform and running its calls; virtual time
// and trace records per input, host nanoseconds per record of the calls,
// and the costliest inputs (with --all every input, costliest first).
// The figures exclude the fuzzing engine's own work per input.
//
// usage: bench_<target> [--repeat N] [--all] INPUT_OR_DIRECTORY...
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fuzz/harness.h"
#include "fuzz/judged_run.h"

namespace {

struct Measured {
  std::string name;
  double hostNs = 0;
  double callsNs = 0;
  fuzz::RunFigures figures;
};

std::vector<std::uint8_t> readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char **argv) {
  unsigned repeat = 1;
  bool all = false;
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    if (arg == "--repeat" && i + 1 < argc) {
      repeat = static_cast<unsigned>(std::stoul(argv[++i]));
    } else if (arg == "--all") {
      all = true;
    } else if (std::filesystem::is_directory(arg)) {
      for (const auto &entry : std::filesystem::directory_iterator(arg))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    } else {
      inputs.emplace_back(arg);
    }
  }
  if (inputs.empty()) {
    std::cerr << "usage: " << argv[0] << " [--repeat N] [--all] INPUT_OR_DIRECTORY...\n";
    return 2;
  }
  std::sort(inputs.begin(), inputs.end());

  std::vector<Measured> measured;
  double hostNs = 0, callsNs = 0, virtualNs = 0, records = 0;
  for (const auto &path : inputs) {
    const std::vector<std::uint8_t> bytes = readFile(path);
    Measured m{path.filename().string(), 0, 0, {}};
    for (unsigned r = 0; r < repeat; r++) {
      const auto begin = std::chrono::steady_clock::now();
      (void)fuzz::runInput(bytes, nullptr);
      m.hostNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
      m.callsNs += static_cast<double>(fuzz::lastRunFigures().callsHostTime.count());
    }
    m.hostNs /= repeat;
    m.callsNs /= repeat;
    m.figures = fuzz::lastRunFigures();
    hostNs += m.hostNs;
    callsNs += m.callsNs;
    virtualNs += static_cast<double>(m.figures.virtualTime);
    records += static_cast<double>(m.figures.records);
    measured.push_back(m);
  }
  const double n = static_cast<double>(measured.size());
  std::cout << fmt::format("{}: {} inputs, {:.0f} inputs/s\n", fuzz::kTargetName, measured.size(), n / (hostNs / 1e9));
  std::cout << fmt::format("per input: {:.3f} ms host ({:.3f} ms building, booting and dropping the platform, {:.3f} ms in the calls), "
                           "{:.3f} ms virtual, {:.0f} trace records\n",
                           hostNs / n / 1e6, (hostNs - callsNs) / n / 1e6, callsNs / n / 1e6, virtualNs / n / 1e6,
                           records / n);
  std::cout << fmt::format("host ns per trace record of the calls: {:.1f}\n", records > 0 ? callsNs / records : 0.0);
  std::sort(measured.begin(), measured.end(), [](const auto &a, const auto &b) { return a.hostNs > b.hostNs; });
  std::cout << "costliest inputs (host ms, virtual ms, records):\n";
  for (std::size_t i = 0; i < (all ? measured.size() : std::min<std::size_t>(5, measured.size())); i++)
    std::cout << fmt::format("  {}  {:.3f}  {:.3f}  {}\n", measured[i].name, measured[i].hostNs / 1e6,
                             static_cast<double>(measured[i].figures.virtualTime) / 1e6, measured[i].figures.records);
  return 0;
}
