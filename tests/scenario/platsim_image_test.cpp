// platsim --image: the same outputs, produced by the shipped image's bytes
// instead of the host build; and a clear refusal of a file that is none.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tests/scenario/platsim_runner.h"
#include "tests/support/image_patch.h"
#include "tests/support/shipped_image.h"

namespace {

using scenario_tests::platsim;
using scenario_tests::runCommand;

// Runs the platsim binary as a separate process and judges it by exit code, printed text and
// written files. The first test drives one scenario through the host build and through the
// firmware image, then compares the two sets of outputs. The others hand platsim a file too short
// to be an image, or a copy of the shipped image with a few bytes changed, and expect exit code 1
// with a stated reason. The bytes to change are located by symbol or by content, so a rebuilt
// image moves them without breaking the tests.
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
  // Keyed by file name without the directory, so two runs into different directories compare equal
  // when names and contents agree.
  std::map<std::string, std::string> tables;
};

// The option is pasted into the command as it stands, so it must be empty or begin with a space.
// Two runs fill one result: the first gives the text report, the second the JSON and the files.
Outputs runPlatsim(const std::string &driverOption, const std::filesystem::path &dir) {
  const std::string scenario = (scenario_tests::scenarioDir() / "variant0.json").string();
  const std::string base = platsim() + driverOption + " --scenario " + scenario;
  Outputs o;
  const auto text = runCommand(base);
  // EXPECT, not ASSERT: gtest's fatal assertions need a function returning void. After a failure
  // the remaining outputs are still collected.
  EXPECT_EQ(text.exitCode, 0) << text.out;
  o.report = text.out;
  const auto json = runCommand(base + " --json --trace " + (dir / "trace.jsonl").string() + " --vcd " +
                               (dir / "bus.vcd").string() + " --tables " + (dir / "tables").string());
  EXPECT_EQ(json.exitCode, 0) << json.out;
  o.json = json.out;
  o.trace = contentsOf(dir / "trace.jsonl");
  o.vcd = contentsOf(dir / "bus.vcd");
  // The iterator throws if platsim left no tables directory. Its order is unspecified, which the
  // sorted map evens out.
  for (const auto &table : std::filesystem::directory_iterator(dir / "tables"))
    o.tables[table.path().filename().string()] = contentsOf(table.path());
  return o;
}

TEST(PlatsimImage, GivesTheReportJsonTraceWaveformAndTablesOfTheHostBuild) {
  // Each run gets its own directory; sharing one would let the second run overwrite the first
  // one's trace, waveform and tables.
  const Outputs host = runPlatsim("", scenario_tests::scratchDir("image-host"));
  const Outputs image = runPlatsim(std::string(" --image ") + FIRMWARE_IMAGE, scenario_tests::scratchDir("image-image"));
  // Equal reports would prove little if neither run had called the driver, so one expected
  // operation must appear.
  EXPECT_NE(host.report.find("InitPlatform"), std::string::npos);
  // The reports name the driver that ran, and are the same after that line.
  const auto sha256 = runCommand(std::string("sha256sum ") + FIRMWARE_IMAGE).out.substr(0, 64);
  const std::string imageLine = fmt::format("Driver: image {}, {} bytes, SHA-256 {}\n", FIRMWARE_IMAGE,
                                            std::filesystem::file_size(FIRMWARE_IMAGE), sha256);
  EXPECT_NE(image.report.find(imageLine), std::string::npos) << image.report;
  const std::string hostLine = "Driver: host build (the driver's sources compiled into platsim)\n";
  EXPECT_NE(host.report.find(hostLine), std::string::npos) << host.report;
  // Finds the driver line, then the newline that ends it, and compares from there on. Text above
  // that line is not compared. With no driver line both searches yield npos and substr throws.
  auto afterDriver = [](const std::string &report) { return report.substr(report.find("\n", report.find("Driver: "))); };
  EXPECT_EQ(afterDriver(image.report), afterDriver(host.report));
  auto hostJson = nlohmann::json::parse(host.json), imageJson = nlohmann::json::parse(image.json);
  EXPECT_EQ(imageJson["driver"], (nlohmann::json{{"build", "image"}, {"path", FIRMWARE_IMAGE},
                                                 {"size", std::filesystem::file_size(FIRMWARE_IMAGE)}, {"sha256", sha256}}));
  EXPECT_EQ(hostJson["driver"], (nlohmann::json{{"build", "host"}}));
  // The driver entry has to differ between the builds and was checked above; all the rest of the
  // document must match.
  hostJson.erase("driver");
  imageJson.erase("driver");
  EXPECT_EQ(imageJson, hostJson);
  EXPECT_EQ(image.trace, host.trace);
  EXPECT_EQ(image.vcd, host.vcd);
  // Two empty maps would also compare equal, so the number of tables is pinned first.
  EXPECT_EQ(image.tables.size(), 4u);
  EXPECT_EQ(image.tables, host.tables);
}

TEST(PlatsimImage, AFileThatIsNoBootServiceDriverStopsWithExitCode1AndTheReason) {
  // These 14 bytes carry the MZ signature but end well before the 64-byte DOS header of a PE file
  // does.
  const auto notAnImage = scenario_tests::writeFile(scenario_tests::scratchDir("image-bad") / "x.efi", "MZ but no more");
  // The real image's map goes beside the bad file, so an absent map cannot be what stops the run.
  // Overwriting lets a leftover file in a reused scratch directory pass.
  std::filesystem::copy_file(std::string(FIRMWARE_IMAGE) + ".map", notAnImage.string() + ".map",
                             std::filesystem::copy_options::overwrite_existing);
  const auto run = runCommand(platsim() + " --image " + notAnImage.string() + " 2>&1");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("platsim: image truncated"), std::string::npos) << run.out;
}

// An image changed by hand, run by platsim on a scenario: platsim ends, with
// exit code 1 and the reason, however the image misbehaves.
scenario_tests::CommandResult runPatched(const std::string &name, const model::ShippedImage &image,
                                         const std::string &scenario) {
  // The name picks the directory, so each caller needs a different one.
  const auto dir = scenario_tests::scratchDir("image-" + name);
  const std::string file = testing_support::writeImage(image, dir / "patched.efi", FIRMWARE_IMAGE);
  const auto scenarioFile = scenario_tests::writeFile(dir / "scenario.json", scenario);
  return runCommand(platsim() + " --image " + file + " --scenario " + scenarioFile.string() + " 2>&1");
}

TEST(PlatsimImage, AnOperationPatchedToLoopStopsAtItsBlockBudget) {
  const auto &original = testing_support::shippedImage();
  const auto getDeviceId = testing_support::functionInFile(original, "GetDeviceId", "variant0.cpp.obj");
  // 0xFE is -2 as a signed byte, counted from the end of this two-byte jump, so it lands on
  // itself.
  const auto looping = testing_support::patched(original, getDeviceId.first, {0xEB, 0xFE});  // jmp $
  const auto run = runPatched("loop", looping, R"({"pmic_calls": ["GetDeviceId"]})");
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(run.out.find("platsim: image run stopped: GetDeviceId ran 1000000 basic blocks without a hardware access "
                         "or firmware call"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("guest RIP 0x"), std::string::npos) << run.out;
  // The offset is 0 because the jump was written over the function's first byte.
  EXPECT_NE(run.out.find(": GetDeviceId+0x0 (variant0.cpp.obj)"), std::string::npos) << run.out;
}

TEST(PlatsimImage, ASemaphoreWaitPatchedNeverToGiveUpStopsAtTheOperationsDeadline) {
  const auto &original = testing_support::shippedImage();
  const auto acquire = testing_support::functionInFile(original, "AcquirePmicBusSemaphore", "pmic_bus_semaphore.cpp.obj");
  // The four bytes are the immediate alone, little-endian: 0x00000BB8 is 3000.
  const auto passes = testing_support::find(original, acquire, {0xB8, 0x0B, 0x00, 0x00});  // 3000 passes
  ASSERT_TRUE(passes) << "the semaphore wait no longer counts 3000 passes in an immediate";
  // Counting down from 0: 2^32 passes of 10 us, half a day.
  const auto endless = testing_support::patched(original, *passes, {0x00, 0x00, 0x00, 0x00});
  const auto run = runPatched("semaphore", endless, R"({
    "machine": {"power_unit": {"registers": {"0x104": "0x100"}, "grant_latency_ns": null}},
    "pmic_calls": [{"op": "ReadRegister", "register": "0x00"}]})");
  EXPECT_EQ(run.exitCode, 1) << run.out;
  // 1 s, and one semaphore allowance while the request is outstanding.
  EXPECT_NE(run.out.find("platsim: image run stopped: ReadRegister ran past its deadline in virtual time: "),
            std::string::npos)
      << run.out;
  // 1000000000 ns plus an allowance of 40000000 ns. The unpatched wait, 3000 passes of 10 us,
  // takes 30 ms and would fit into that allowance.
  EXPECT_NE(run.out.find("the deadline 1040000000 ns"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("guest RIP 0x"), std::string::npos) << run.out;
}

TEST(PlatsimImage, ASelectionPatchedToAWildMPmicOpsStopsBeforeTheHostReadsIt) {
  const auto &original = testing_support::shippedImage();
  const model::PeImage loaded(original.bytes);
  // The selection's table of operations tables: the word that holds variant 0's address.
  const std::uint64_t variant0 = loaded.preferredBase() + *original.symbols.rvaOf("mPmicOpsVariant0");
  std::vector<std::uint8_t> word(8);
  std::memcpy(word.data(), &variant0, 8);
  // The file stores the table's address as if loaded at the preferred base, so the search is for
  // base plus RVA, in the byte order of a little-endian host.
  const auto entry = testing_support::find(original, {0, original.bytes.size()}, word);
  ASSERT_TRUE(entry) << "no word of the image holds variant 0's table";
  // Read as a little-endian word, this is 0xDEAD0000.
  const auto wild = testing_support::patched(original, *entry, {0x00, 0x00, 0xAD, 0xDE, 0x00, 0x00, 0x00, 0x00});
  const auto run = runPatched("mpmicops", wild, R"({"pmic_calls": ["GetDeviceId"]})");
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(run.out.find("platsim: image run stopped: mPmicOps holds 0x"), std::string::npos) << run.out;
}

}  // namespace
