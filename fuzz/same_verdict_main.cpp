// Runs each input of the pmic fuzz target twice, as the fuzzer runs it and as
// the replay does (a fresh platform whose trace keeps kTraceLimit records
// an operation), and fails when the two verdicts differ: what the fuzzer
// does to be fast must not change what the oracles conclude.
//
// usage: same_verdict_pmic INPUT_OR_DIRECTORY...
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <vector>

#include "fuzz/harness.h"

namespace {

std::string verdict(const std::optional<fuzz::Finding> &finding) {
  if (!finding) return "all oracles hold";
  return finding->violation.oracle + " in " + finding->operation + ": " + finding->violation.detail;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; i++) {
    if (std::filesystem::is_directory(argv[i])) {
      for (const auto &entry : std::filesystem::directory_iterator(argv[i]))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    } else {
      inputs.emplace_back(argv[i]);
    }
  }
  if (inputs.empty()) {
    std::cerr << "usage: " << argv[0] << " INPUT_OR_DIRECTORY...\n";
    return 2;
  }
  unsigned differing = 0;
  for (const auto &path : inputs) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string fuzzed = verdict(fuzz::runInput(bytes, nullptr));
    std::ostringstream log;
    const std::string replayed = verdict(fuzz::runInput(bytes, &log));
    if (fuzzed == replayed) continue;
    std::cout << path.string() << ": fuzzed: " << fuzzed << "; replayed: " << replayed << "\n";
    differing++;
  }
  std::cout << inputs.size() << " inputs, " << differing << " with differing verdicts\n";
  return differing == 0 ? 0 : 1;
}
