// platsim: boots the driver on a simulated platform and reports what it did.
// Without a scenario it runs on the embedded default platform.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "model/platform.h"
#include "model/scenario_json.h"
#include "tools/platsim/boot_report.h"

namespace {

void writeTables(model::Platform &platform, const std::filesystem::path &dir) {
  std::filesystem::create_directories(dir);
  for (const auto &table : platform.firmware().acpiTables().tables()) {
    std::ofstream out(dir / (table.signature + ".dat"), std::ios::binary);
    out.write(reinterpret_cast<const char *>(table.bytes.data()), static_cast<std::streamsize>(table.bytes.size()));
    if (!out) throw std::runtime_error(fmt::format("cannot write {}", (dir / (table.signature + ".dat")).string()));
  }
}

}  // namespace

int main(int argc, char **argv) {
  CLI::App app{"platsim: boot the platform-tables driver on a simulated platform"};
  std::string scenarioFile;
  std::string tablesDir;
  bool json = false;
  app.add_option("--scenario", scenarioFile, "JSON scenario; states only what differs from the default platform")
      ->check(CLI::ExistingFile);
  app.add_option("--tables", tablesDir, "write each installed table as DIR/<SIGNATURE>.dat");
  app.add_flag("--json", json, "print the report as one JSON document");
  CLI11_PARSE(app, argc, argv);

  try {
    model::Scenario scenario = scenarioFile.empty() ? model::Scenario{} : model::loadScenarioFile(scenarioFile);
    model::Platform platform(scenario);
    platsim::BootResult result{0, platform.firmware().variables().contents()};
    result.status = platform.boot();

    if (!tablesDir.empty()) writeTables(platform, tablesDir);
    if (json) {
      std::cout << platsim::jsonReport(platform, result).dump(2) << "\n";
    } else {
      std::cout << platsim::textReport(platform, result);
    }
  } catch (const model::ScenarioError &e) {
    std::cerr << "platsim: " << e.what() << "\n";
    return 2;
  } catch (const std::exception &e) {
    std::cerr << "platsim: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
