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
#include "model/scenario/scenario_schema.h"
#include "tools/platsim/boot_report.h"
#include "tools/platsim/traffic_line.h"
#include "tools/platsim/device_list.h"
#include "tools/platsim/driver_identity.h"
#include "tools/platsim/full_text_report.h"
#include "tools/platsim/html_report.h"
#include "tools/platsim/operation_list.h"
#include "tools/platsim/pmic_report.h"
#include "tools/platsim/session.h"
#include "tools/platsim/vcd_writer.h"

namespace {

// The image the firmware preset builds, beside this program.
std::string builtImagePath() {
  // The link leads to the running program itself, so the result does not depend on the current
  // directory or on how the program was started.
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "PlatformTablesDxe.efi").string();
}

// Creates the directory and any missing parents first, as opening a file does not.
void writeTables(model::Platform &platform, const std::filesystem::path &dir) {
  std::filesystem::create_directories(dir);
  for (const auto &table : platform.firmware().acpiTables().tables()) {
    // Binary mode keeps the table's bytes from being changed as text.
    std::ofstream out(dir / (table.signature + ".dat"), std::ios::binary);
    out.write(reinterpret_cast<const char *>(table.bytes.data()), static_cast<std::streamsize>(table.bytes.size()));
    if (!out) throw std::runtime_error(fmt::format("cannot write {}", (dir / (table.signature + ".dat")).string()));
  }
}

// Opens the file and hands the stream to the callback. A path that cannot be opened is reported
// before the callback runs, so no report is built for it.
template <typename Write>
void writeFile(const std::string &path, Write write) {
  std::ofstream out(path);
  if (!out) throw std::runtime_error(fmt::format("cannot write {}", path));
  write(out);
  if (!out) throw std::runtime_error(fmt::format("cannot write {}", path));
}

}  // namespace

// Returns 0 on success, 2 for input it cannot use (a scenario, a device kind or a traffic kind)
// and 1 for any other failure during the run or the writing. Errors in the command line itself end
// with the exit code CLI11 gives them.
int main(int argc, char **argv) {
  CLI::App app{"platsim: boot the platform-tables driver on a simulated platform and drive its PMIC library"};
  std::string scenarioFile;
  std::string tablesDir;
  std::string traceFile;
  std::string vcdFile;
  std::string htmlFile;
  std::string show;
  bool json = false;
  // The file is opened by the loader, so that a missing one is a scenario
  // error like any other (exit code 2, the path and the reason).
  auto *scenarioOption =
      app.add_option("--scenario", scenarioFile, "JSON scenario; states only what differs from the default platform");
  // Both forms store into the same string, so giving both is refused rather than letting one
  // overwrite the other.
  app.add_option("file", scenarioFile, "the same as --scenario FILE")->excludes(scenarioOption);
  app.add_option("--tables", tablesDir, "write each installed table as DIR/<SIGNATURE>.dat");
  app.add_option("--trace", traceFile, "write the full trace as JSON lines, one record per line");
  app.add_option("--vcd", vcdFile, "write SCL and SDA of the I2C buses as a Value Change Dump");
  app.add_option("--html", htmlFile, "write the report as one self-contained HTML page with a timeline");
  app.add_option("--show", show, "the kinds of a call's traffic to list: i2c,sideband,firmware,wait,collision,semaphore,power_unit (all)");
  app.add_flag("--json", json, "print the report as one JSON document");
  std::string imageFile;
  // The path may be left out, so an empty imageFile does not show whether the option was given;
  // the option object is tested for that.
  auto *imageOption = app.add_option("--image", imageFile,
                                     "run the shipped image under CPU emulation instead of the host build "
                                     "(default: the PlatformTablesDxe.efi beside platsim; its .map beside it)")
                          ->expected(0, 1);
  std::string listedKind;
  auto *listDevicesOption =
      app.add_option("--list-devices", listedKind,
                     "print every device kind (or KIND) with its fields, defaults and meaning, and the registers the "
                     "driver uses with the operations that read and write them")
          ->expected(0, 1);
  bool listOps = false;
  app.add_flag("--list-ops", listOps,
               "print every PMIC operation (slot of PMIC_OPS) with its parameters, result and the variants that fill it");
  bool printSchema = false;
  app.add_flag("--schema", printSchema, "print the JSON Schema of scenario files (for an editor)");
  // Returns from main by itself on a parse error or a request for help.
  CLI11_PARSE(app, argc, argv);

  // The options that only print information are answered before a scenario is loaded. If several
  // are given, the schema comes first, then the devices, then the operations.
  if (printSchema) {
    std::cout << model::scenarioSchema().dump(2) << "\n";
    return 0;
  }
  if (*listDevicesOption) {
    try {
      // The option without a KIND leaves the string empty, which is turned into no kind at all and
      // so lists them all.
      std::cout << platsim::deviceListText(listedKind.empty() ? std::nullopt : std::optional(listedKind));
    } catch (const std::invalid_argument &e) {
      std::cerr << "platsim: --list-devices: " << e.what() << "\n";
      return 2;
    }
    return 0;
  }
  if (listOps) {
    std::cout << platsim::operationListText();
    return 0;
  }
  // Parsed before the run, so that a misspelt kind fails at once. The choice shapes the text and
  // HTML reports; the JSON report is built without it.
  std::set<platsim::TrafficKind> shown = platsim::allTrafficKinds();
  try {
    if (!show.empty()) shown = platsim::parseTrafficKinds(show);
  } catch (const std::invalid_argument &e) {
    std::cerr << "platsim: --show: " << e.what() << "\n";
    return 2;
  }

  try {
    // An empty object changes nothing, which leaves the default platform.
    model::ScenarioDocument document =
        scenarioFile.empty() ? model::parseScenario("{}") : model::loadScenarioFile(scenarioFile);
    // Declared out here, ahead of the driver, so that the image and the platform both outlive the
    // driver made from them.
    std::optional<model::ShippedImage> shipped;
    // Stays empty for a host build, which is how driverText and driverJson recognise one.
    platsim::DriverIdentity identity;
    if (*imageOption) {
      const std::string path = imageFile.empty() ? builtImagePath() : imageFile;
      shipped = model::ShippedImage::load(path);
      // Hashes the bytes already loaded for the run, not a second read of the file that might
      // differ.
      identity = platsim::imageIdentity(path, shipped->bytes);
    }
    model::Platform platform(document.scenario);
    std::unique_ptr<model::DriverUnderTest> driver;
    if (shipped) driver = std::make_unique<model::ImageDriver>(*shipped, platform);
    else driver = std::make_unique<model::HostDriver>(platform);
    // The trace goes to its file as it is made; the platform keeps no record.
    std::ofstream traceOut;
    // Opened before the run because the trace is written while the session goes on.
    if (!traceFile.empty()) {
      traceOut.open(traceFile);
      if (!traceOut) throw std::runtime_error(fmt::format("cannot write {}", traceFile));
    }
    // Without --trace the session gets a null stream. The last field is set only for --vcd, whose
    // writer takes session.buses.
    const platsim::Session session = platsim::runSession(
        platform, *driver, document.pmicCalls, {traceFile.empty() ? nullptr : &traceOut, false, !vcdFile.empty()});
    // Flushed by hand, because a write error found only when the stream is destroyed would go
    // unnoticed.
    if (traceOut.is_open() && !traceOut.flush()) throw std::runtime_error(fmt::format("cannot write {}", traceFile));
    const auto budget = platsim::timeBudget(session);

    // The files are written before anything is printed, so a file that fails ends the program with
    // code 1 and no report on standard output.
    if (!tablesDir.empty()) writeTables(platform, tablesDir);
    if (!vcdFile.empty())
      writeFile(vcdFile, [&](std::ostream &out) { platsim::writeVcd(session.buses, platsim::vcdMarkers(session), out); });
    if (!htmlFile.empty())
      writeFile(htmlFile, [&](std::ostream &out) {
        out << platsim::htmlReport(platform, session, {document.description, shown, platsim::driverText(identity)});
      });
    // The description is left out when empty, whereas pmic_type is always there and is null when
    // the session has none.
    if (json) {
      nlohmann::json report = platsim::jsonReport(platform, session);
      if (!document.description.empty()) report["description"] = document.description;
      report["driver"] = platsim::driverJson(identity);
      report["pmic_type"] = session.pmicType ? nlohmann::json(*session.pmicType) : nlohmann::json();
      report["pmic_calls"] = platsim::pmicCallsJson(session);
      report["steps"] = platsim::stepsJson(session);
      report["budget"] = platsim::budgetJson(budget);
      std::cout << report.dump(2) << "\n";
    } else {
      std::cout << platsim::fullTextReport(platform, session, {document.description, platsim::driverText(identity)}, shown);
    }
  } catch (const model::ScenarioError &e) {
    // Handlers are tried in order, so this one stands ahead of the general one to keep code 2 for
    // scenario errors.
    std::cerr << "platsim: " << e.what() << "\n";
    return 2;
  } catch (const std::exception &e) {
    std::cerr << "platsim: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
