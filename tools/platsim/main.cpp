// platsim: boots the driver on a simulated platform, calls the scenario's
// PMIC operations through mPmicOps, and reports what happened on every bus,
// when. Without a scenario it runs on the embedded default platform.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "model/driver_under_test.h"
#include "model/image_runner/image_driver.h"
#include "model/platform.h"
#include "model/scenario/scenario_json.h"
#include "model/scenario/scenario_pmic_calls.h"
#include "tools/platsim/boot_report.h"
#include "tools/platsim/bus_timeline.h"
#include "tools/platsim/call_traffic.h"
#include "tools/platsim/device_list.h"
#include "tools/platsim/html_report.h"
#include "tools/platsim/pmic_report.h"
#include "tools/platsim/session.h"
#include "tools/platsim/time_budget.h"
#include "tools/platsim/trace_jsonl.h"
#include "tools/platsim/vcd_writer.h"

namespace {

// The image the firmware preset builds, beside this program.
std::string builtImagePath() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "PlatformTablesDxe.efi").string();
}

void writeTables(model::Platform &platform, const std::filesystem::path &dir) {
  std::filesystem::create_directories(dir);
  for (const auto &table : platform.firmware().acpiTables().tables()) {
    std::ofstream out(dir / (table.signature + ".dat"), std::ios::binary);
    out.write(reinterpret_cast<const char *>(table.bytes.data()), static_cast<std::streamsize>(table.bytes.size()));
    if (!out) throw std::runtime_error(fmt::format("cannot write {}", (dir / (table.signature + ".dat")).string()));
  }
}

template <typename Write>
void writeFile(const std::string &path, Write write) {
  std::ofstream out(path);
  if (!out) throw std::runtime_error(fmt::format("cannot write {}", path));
  write(out);
  if (!out) throw std::runtime_error(fmt::format("cannot write {}", path));
}

}  // namespace

int main(int argc, char **argv) {
  CLI::App app{"platsim: boot the platform-tables driver on a simulated platform and drive its PMIC library"};
  std::string scenarioFile;
  std::string tablesDir;
  std::string traceFile;
  std::string vcdFile;
  std::string htmlFile;
  std::string show;
  bool json = false;
  bool listDevices = false;
  app.add_option("--scenario", scenarioFile, "JSON scenario; states only what differs from the default platform")
      ->check(CLI::ExistingFile);
  app.add_option("--tables", tablesDir, "write each installed table as DIR/<SIGNATURE>.dat");
  app.add_option("--trace", traceFile, "write the full trace as JSON lines, one record per line");
  app.add_option("--vcd", vcdFile, "write SCL and SDA of the I2C buses as a Value Change Dump");
  app.add_option("--html", htmlFile, "write the report as one self-contained HTML page with a timeline");
  app.add_option("--show", show, "the kinds of a call's traffic to list: i2c,sideband,firmware,wait,collision (all)");
  app.add_flag("--json", json, "print the report as one JSON document");
  std::string imageFile;
  auto *imageOption = app.add_option("--image", imageFile,
                                     "run the shipped image under CPU emulation instead of the host build "
                                     "(default: the PlatformTablesDxe.efi beside platsim; its .map beside it)")
                          ->expected(0, 1);
  app.add_flag("--list-devices", listDevices, "print every device kind with its fields, defaults and meaning");
  CLI11_PARSE(app, argc, argv);

  if (listDevices) {
    std::cout << platsim::deviceListText();
    return 0;
  }
  std::set<platsim::TrafficKind> shown = platsim::allTrafficKinds();
  try {
    if (!show.empty()) shown = platsim::parseTrafficKinds(show);
  } catch (const std::invalid_argument &e) {
    std::cerr << "platsim: --show: " << e.what() << "\n";
    return 2;
  }

  try {
    model::ScenarioDocument document =
        scenarioFile.empty() ? model::parseScenario("{}") : model::loadScenarioFile(scenarioFile);
    std::optional<model::ShippedImage> shipped;
    if (*imageOption) shipped = model::ShippedImage::load(imageFile.empty() ? builtImagePath() : imageFile);
    model::Platform platform(document.scenario);
    std::unique_ptr<model::DriverUnderTest> driver;
    if (shipped) driver = std::make_unique<model::ImageDriver>(*shipped, platform);
    else driver = std::make_unique<model::HostDriver>(platform);
    const platsim::Session session = platsim::runSession(platform, *driver, document.pmicCalls);
    const auto buses = platsim::busTimelines(platform);
    const auto budget = platsim::timeBudget(platform, session, buses);

    if (!tablesDir.empty()) writeTables(platform, tablesDir);
    if (!traceFile.empty())
      writeFile(traceFile, [&](std::ostream &out) { platsim::writeTraceLines(platform, session, out); });
    if (!vcdFile.empty()) writeFile(vcdFile, [&](std::ostream &out) { platsim::writeVcd(buses, out); });
    if (!htmlFile.empty())
      writeFile(htmlFile, [&](std::ostream &out) {
        out << platsim::htmlReport(platform, session, {document.description, shown});
      });
    if (json) {
      nlohmann::json report = platsim::jsonReport(platform, session);
      if (!document.description.empty()) report["description"] = document.description;
      report["pmic_type"] = session.pmicType ? nlohmann::json(*session.pmicType) : nlohmann::json();
      report["pmic_calls"] = platsim::pmicCallsJson(platform, session);
      report["steps"] = platsim::stepsJson(session);
      report["budget"] = platsim::budgetJson(budget);
      std::cout << report.dump(2) << "\n";
    } else {
      if (!document.description.empty()) std::cout << "Scenario: " << document.description << "\n\n";
      std::cout << platsim::textReport(platform, session) << platsim::pmicCallsText(platform, session, shown)
                << platsim::budgetText(budget);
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
