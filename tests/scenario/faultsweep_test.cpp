// The fault sweep as a user reads it: each worst time with the fault point
// behind it, a time above the general bound explained by its allowance, and
// that point replayed alone with platsim's report of the run.
#include <gtest/gtest.h>

#include <regex>

#include "tests/scenario/platsim_runner.h"

namespace {

using scenario_tests::runCommand;

std::string faultsweep() { return std::string(STABLE_BIN_DIR) + "/faultsweep"; }
std::string variant2() { return (scenario_tests::scenarioDir() / "variant2.json").string(); }

TEST(FaultSweep, NamesThePointBehindEachWorstTimeAndReplaysItWithPlatsimsReport) {
  const auto sweep = runCommand(faultsweep() + " --sample 2 " + variant2());
  ASSERT_EQ(sweep.exitCode, 0) << sweep.out;
  // Variant 2's InitPlatform may take longer than 1 s: its transmit FIFO
  // waits under a stuck controller are prescribed, and its own bound says so.
  const std::regex initPlatform(
      R"(    InitPlatform +(\d+\.\d{3}) ms  point (\d+): controller poll stuck #\d+ \([^)]*\)\n +above the 1000\.000 ms bound by \d+\.\d{3} ms, within its own bound of 1100\.000 ms)");
  std::smatch worst;
  ASSERT_TRUE(std::regex_search(sweep.out, worst, initPlatform)) << sweep.out;
  // Every worst time names its run, in milliseconds.
  const std::regex worstLine(R"(\n    \S+ +\d+\.\d{3} ms  (point \d+: |no fault))");
  EXPECT_EQ(std::distance(std::sregex_iterator(sweep.out.begin(), sweep.out.end(), worstLine), std::sregex_iterator()), 12)
      << sweep.out;
  EXPECT_EQ(sweep.out.find(" ns"), std::string::npos);

  const auto replay = runCommand(faultsweep() + " --point " + worst[2].str() + " " + variant2());
  ASSERT_EQ(replay.exitCode, 0) << replay.out;
  EXPECT_EQ(replay.out.rfind("variant2.json: point " + worst[2].str() + ": controller poll stuck #", 0), 0u) << replay.out;
  EXPECT_NE(replay.out.find("no oracle broken\n"), std::string::npos);
  EXPECT_NE(replay.out.find("PMIC calls through mPmicOps (variant 2):"), std::string::npos);
  // The replayed run is the sweep's: the same time for the same call.
  std::smatch call;
  ASSERT_TRUE(std::regex_search(replay.out, call, std::regex(R"(InitPlatform\(\) slot 9 -> EFI_SUCCESS \(0x0\), (\d+\.\d+) us)")));
  EXPECT_NEAR(std::stod(call[1].str()) / 1000, std::stod(worst[1].str()), 0.0005);
}

TEST(FaultSweep, APointTheScenarioDoesNotHaveIsRefusedWithTheRange) {
  const auto run = runCommand(faultsweep() + " --point 99999999 " + variant2() + " 2>&1");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.out.find("variant2.json has "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" fault points, 0 to "), std::string::npos) << run.out;
}

}  // namespace
