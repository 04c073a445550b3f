// platsim --image: the same outputs, produced by the shipped image's bytes
// instead of the host build; and a clear refusal of a file that is none.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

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
  // The reports name the driver that ran, and are the same after that line.
  const auto sha256 = runCommand(std::string("sha256sum ") + FIRMWARE_IMAGE).out.substr(0, 64);
  const std::string imageLine = fmt::format("Driver: image {}, {} bytes, SHA-256 {}\n", FIRMWARE_IMAGE,
                                            std::filesystem::file_size(FIRMWARE_IMAGE), sha256);
  EXPECT_NE(image.report.find(imageLine), std::string::npos) << image.report;
  const std::string hostLine = "Driver: host build (the driver's sources compiled into platsim)\n";
  EXPECT_NE(host.report.find(hostLine), std::string::npos) << host.report;
  auto afterDriver = [](const std::string &report) { return report.substr(report.find("\n", report.find("Driver: "))); };
  EXPECT_EQ(afterDriver(image.report), afterDriver(host.report));
  auto hostJson = nlohmann::json::parse(host.json), imageJson = nlohmann::json::parse(image.json);
  EXPECT_EQ(imageJson["driver"], (nlohmann::json{{"build", "image"}, {"path", FIRMWARE_IMAGE},
                                                 {"size", std::filesystem::file_size(FIRMWARE_IMAGE)}, {"sha256", sha256}}));
  EXPECT_EQ(hostJson["driver"], (nlohmann::json{{"build", "host"}}));
  hostJson.erase("driver");
  imageJson.erase("driver");
  EXPECT_EQ(imageJson, hostJson);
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
