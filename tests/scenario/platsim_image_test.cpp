// platsim --image: the same outputs, produced by the shipped image's bytes
// instead of the host build; and a clear refusal of a file that is none.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/scenario/platsim_runner.h"

namespace {

using scenario_tests::platsim;
using scenario_tests::runCommand;

std::string contentsOf(const std::filesystem::path &file) {
  std::stringstream text;
  text << std::ifstream(file, std::ios::binary).rdbuf();
  return text.str();
}

// Every output of one platsim run, written into `dir`.
struct Outputs {
  std::string report;
  std::string json;
  std::string trace;
  std::string vcd;
  std::map<std::string, std::string> tables;
};

Outputs runPlatsim(const std::string &driverOption, const std::filesystem::path &dir) {
  const std::string scenario = (scenario_tests::scenarioDir() / "variant0.json").string();
  const std::string base = platsim() + driverOption + " --scenario " + scenario;
  Outputs o;
  const auto text = runCommand(base);
  EXPECT_EQ(text.exitCode, 0) << text.out;
  o.report = text.out;
  const auto json = runCommand(base + " --json --trace " + (dir / "trace.jsonl").string() + " --vcd " +
                               (dir / "bus.vcd").string() + " --tables " + (dir / "tables").string());
  EXPECT_EQ(json.exitCode, 0) << json.out;
  o.json = json.out;
  o.trace = contentsOf(dir / "trace.jsonl");
  o.vcd = contentsOf(dir / "bus.vcd");
  for (const auto &table : std::filesystem::directory_iterator(dir / "tables"))
    o.tables[table.path().filename().string()] = contentsOf(table.path());
  return o;
}

TEST(PlatsimImage, GivesTheReportJsonTraceWaveformAndTablesOfTheHostBuild) {
  const Outputs host = runPlatsim("", scenario_tests::scratchDir("image-host"));
  const Outputs image = runPlatsim(std::string(" --image ") + FIRMWARE_IMAGE, scenario_tests::scratchDir("image-image"));
  EXPECT_NE(host.report.find("InitPlatform"), std::string::npos);
  EXPECT_EQ(image.report, host.report);
  EXPECT_EQ(image.json, host.json);
  EXPECT_EQ(image.trace, host.trace);
  EXPECT_EQ(image.vcd, host.vcd);
  EXPECT_EQ(image.tables.size(), 4u);
  EXPECT_EQ(image.tables, host.tables);
}

TEST(PlatsimImage, AFileThatIsNoBootServiceDriverStopsWithExitCode1AndTheReason) {
  const auto notAnImage = scenario_tests::writeFile(scenario_tests::scratchDir("image-bad") / "x.efi", "MZ but no more");
  std::filesystem::copy_file(std::string(FIRMWARE_IMAGE) + ".map", notAnImage.string() + ".map",
                             std::filesystem::copy_options::overwrite_existing);
  const auto run = runCommand(platsim() + " --image " + notAnImage.string() + " 2>&1");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("platsim: image truncated"), std::string::npos) << run.out;
}

}  // namespace
