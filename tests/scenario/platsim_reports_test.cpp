// What platsim's reports show of a run, as a person or a script reads them:
// labels, the out-parameters' starting values, each call's traffic in time
// order with its waits, whole sideband mailbox words, steps, the device list,
// and no time budget where nothing took time.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tests/scenario/platsim_runner.h"
#include "tools/platsim/traffic_line.h"

namespace {

using scenario_tests::platsim;
using scenario_tests::runCommand;
using scenario_tests::scenarioDir;
using scenario_tests::scratchDir;
using scenario_tests::writeFile;

// Two calls of variant 0 around a step: a labelled GetEventsA with the
// caller's variable at 0x5A before the call, and InitPlatform with its
// sideband message, its register traffic and its waits.
constexpr const char *kScenario = R"({
  "pmic_calls": [
    {"op": "GetEventsA", "events": "0x5A", "label": "before the event"},
    {"device": "variant0_pmic", "primary": {"0x22": "0x03"}, "label": "event raised"},
    {"op": "GetEventsA", "label": "after the event"},
    "InitPlatform"
  ]})";

class PlatsimReport : public ::testing::Test {
 protected:
  std::filesystem::path dir = scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::path scenario = writeFile(dir / "s.json", kScenario);

  nlohmann::json json() {
    const auto run = runCommand(platsim() + " --json --scenario " + scenario.string());
    EXPECT_EQ(run.exitCode, 0) << run.out;
    return nlohmann::json::parse(run.out);
  }
  std::string text(const std::string &options = "") {
    const auto run = runCommand(platsim() + " --scenario " + scenario.string() + " " + options);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    return run.out;
  }
};

TEST_F(PlatsimReport, LabelsAndStartingValuesOfOutParametersAreEchoed) {
  const auto doc = json();
  const auto &calls = doc["pmic_calls"];
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0]["label"], "before the event");
  EXPECT_EQ(calls[0]["arguments"]["events"], 0x5A);  // what the variable held before the call
  EXPECT_EQ(calls[1]["arguments"]["events"], 0);
  EXPECT_EQ(calls[1]["outs"]["events"], 0x03);       // the step raised the events in between
  EXPECT_FALSE(calls[2].contains("label"));
  ASSERT_EQ(doc["steps"].size(), 1u);
  EXPECT_EQ(doc["steps"][0]["label"], "event raised");
  EXPECT_EQ(doc["steps"][0]["before_call"], 2);

  const std::string out = text();
  EXPECT_NE(out.find("[1] GetEventsA(*events=0x5a) slot 11 \"before the event\" -> EFI_SUCCESS (0x0), *events = 0x0"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("set variant0_pmic (bus 6 6E) {\"primary\":{\"0x22\":\"0x03\"}} \"event raised\""), std::string::npos);
  EXPECT_NE(out.find("[2] GetEventsA(*events=0x0) slot 11 \"after the event\" -> EFI_SUCCESS (0x0), *events = 0x3"),
            std::string::npos);

  // The trace names each record's call by its label, and has the step in its place.
  const auto trace = dir / "run.jsonl";
  text("--trace " + trace.string());
  std::ifstream in(trace);
  std::string line;
  bool labelled = false, stepSeen = false, recordAfterStep = false;
  while (std::getline(in, line)) {
    const auto record = nlohmann::json::parse(line);
    labelled |= record.value("op_label", "") == "before the event";
    if (record["type"] == "step") stepSeen = record["label"] == "event raised" && labelled;
    recordAfterStep |= stepSeen && record.value("op_label", "") == "after the event";
  }
  EXPECT_TRUE(labelled);
  EXPECT_TRUE(recordAfterStep);
}

TEST_F(PlatsimReport, EachCallsTrafficIsOneListInTimeOrderWithItsWaits) {
  const auto doc = json();
  const auto &initPlatform = doc["pmic_calls"][2];
  ASSERT_EQ(initPlatform["op"], "InitPlatform");
  std::string kinds;
  std::uint64_t last = 0, waited = 0;
  for (const auto &line : initPlatform["traffic"]) {
    const std::uint64_t offset = line["offset_ns"];
    EXPECT_GE(offset, last) << line.dump();
    last = offset;
    const std::string kind = line["kind"];
    if (kinds.empty() || kinds.back() != kind[0]) kinds += kind[0];
    if (kind == "wait") waited += line["duration_ns"].get<std::uint64_t>();
  }
  // Firmware calls, sideband messages, register traffic and waits interleave:
  // the policy lookup and the power-unit set-up come first, then register
  // accesses with the delays between them.
  EXPECT_EQ(kinds.substr(0, 2), "fs") << kinds;
  EXPECT_NE(kinds.find("iw"), std::string::npos) << kinds;
  EXPECT_GT(waited, 0u);
  EXPECT_LE(waited, initPlatform["duration_ns"].get<std::uint64_t>());

  // The text shows the same lines with their offsets; --show keeps the kinds asked for.
  const std::string all = text();
  EXPECT_NE(all.find("    +      0.600 us  sideband  port 4 w 0x104 := 0x000f5a00\n"), std::string::npos) << all;
  EXPECT_NE(all.find("  wait      "), std::string::npos);
  const std::string onlyI2c = text("--show i2c");
  EXPECT_EQ(onlyI2c.find("  sideband  "), std::string::npos);
  EXPECT_EQ(onlyI2c.find("  wait      "), std::string::npos);
  EXPECT_NE(onlyI2c.find("  i2c       bus 6 6E r 61 -> 00 ACK"), std::string::npos);

  const auto bad = runCommand(platsim() + " --show i2c,bus --scenario " + scenario.string() + " 2>&1");
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.out.find("\"bus\" is not a kind of traffic"), std::string::npos) << bad.out;
}

TEST_F(PlatsimReport, SidebandMessagesCarryTheirWholeMailboxWords) {
  const auto doc = json();
  nlohmann::json message;
  for (const auto &m : doc["pmic_calls"][2]["sideband"])
    if (m["register"] == 0x104 && m["write"]) message = m;
  ASSERT_FALSE(message.is_null());
  EXPECT_EQ(message["control"], 0x070404F0);  // write, port 4, register 0x04, all byte enables
  EXPECT_EQ(message["extension"], 0x100);
  EXPECT_EQ(message["data"], 0x000F5A00);

  const auto trace = dir / "run.jsonl";
  text("--trace " + trace.string());
  std::ifstream in(trace);
  std::string line;
  bool found = false;
  while (std::getline(in, line)) {
    const auto record = nlohmann::json::parse(line);
    if (record["type"] == "sideband" && record["register"] == 0x104 && record["write"] == true)
      found = record["control"] == 0x070404F0 && record["extension"] == 0x100 && record["data"] == 0x000F5A00;
  }
  EXPECT_TRUE(found);
}

TEST(Platsim, ABootOnlyRunPrintsNoTimeBudget) {
  const auto bootOnly = runCommand(platsim());
  ASSERT_EQ(bootOnly.exitCode, 0);
  EXPECT_EQ(bootOnly.out.find("Time budget"), std::string::npos) << bootOnly.out;
  EXPECT_EQ(bootOnly.out.find("PMIC calls"), std::string::npos);
}

TEST(Platsim, ListDevicesPrintsEveryKindWithItsFieldsAndDefaults) {
  const auto run = runCommand(platsim() + " --list-devices");
  ASSERT_EQ(run.exitCode, 0);
  for (const char *expected :
       {"register_file:", "variant0_pmic:", "variant1_pmic:", "variant2_pmic:", "charger:", "variant3_board:",
        "{\"0x08\": \"0x80\"}",               // the charger's status at boot
        "{\"0x00\": \"0x2b\", \"0x01\": \"0x01\"}",  // the variant-0 PMIC's revision
        "conversion_time_ns         60000", "measurement_time_ns", "on a platform of PmicType 1, 2 without a devices list"})
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
}

TEST(Platsim, ABadStepStopsWithExitCode2BeforeAnythingRuns) {
  const auto dir = scratchDir("bad-step");
  const auto file = writeFile(dir / "bad.json", R"({"pmic_calls": ["PreInit", {"device": "charger", "registers": {}}]})");
  const auto trace = dir / "bad.jsonl";
  const auto run = runCommand(platsim() + " --scenario " + file.string() + " --trace " + trace.string() + " 2>&1");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "platsim: scenario.pmic_calls[1].device: the platform has no charger device\n");
  EXPECT_FALSE(std::filesystem::exists(trace));
}

// The PM timer's 24-bit wrap placed inside a wait changes nothing the
// driver does: MicroDelay counts across it.
TEST(Platsim, ThePmTimerWrapInsideAWaitChangesNoTiming) {
  const auto dir = scratchDir("pm-timer");
  std::ifstream in(scenarioDir() / "variant0.json");
  std::stringstream text;
  text << in.rdbuf();
  auto doc = nlohmann::json::parse(text.str(), nullptr, true, /*ignore_comments=*/true);
  auto calls = [](const std::filesystem::path &file) {
    const auto run = runCommand(platsim() + " --json --scenario " + file.string());
    return nlohmann::json::parse(run.out)["pmic_calls"];
  };
  const auto plain = calls(writeFile(dir / "plain.json", doc.dump()));
  // The middle of the first wait of 10 us or more: the count wraps to 0 there.
  std::uint64_t middle = 0;
  for (const auto &call : plain)
    for (const auto &line : call["traffic"])
      if (!middle && line["kind"] == "wait" && line["duration_ns"] >= 10'000)
        middle = call["begin_ns"].get<std::uint64_t>() + line["offset_ns"].get<std::uint64_t>() +
                 line["duration_ns"].get<std::uint64_t>() / 2;
  ASSERT_GT(middle, 0u);
  const auto ticks = static_cast<std::uint64_t>(static_cast<unsigned __int128>(middle) * 3'579'545 / 1'000'000'000);
  doc["machine"]["pm_timer_start"] = (0x1000000 - ticks % 0x1000000) % 0x1000000;
  const auto wrappedFile = writeFile(dir / "wrapped.json", doc.dump());
  const auto wrapped = calls(wrappedFile);
  ASSERT_EQ(wrapped.size(), plain.size());
  // The driver did read the count across its wrap.
  const auto trace = dir / "wrapped.jsonl";
  ASSERT_EQ(runCommand(platsim() + " --scenario " + wrappedFile.string() + " --trace " + trace.string()).exitCode, 0);
  std::ifstream records(trace);
  std::string line;
  std::optional<std::uint64_t> previous;
  bool wrappedSeen = false;
  while (std::getline(records, line)) {
    const auto r = nlohmann::json::parse(line);
    if (r["type"] != "access" || r["kind"] != "port_in" || r["address"] != 0x408) continue;
    const std::uint64_t count = r["value"];
    wrappedSeen |= previous && count < *previous;
    previous = count;
  }
  EXPECT_TRUE(wrappedSeen);
  for (std::size_t i = 0; i < plain.size(); i++) EXPECT_EQ(wrapped[i]["duration_ns"], plain[i]["duration_ns"]) << i;
}

// The variables the driver keeps are read as numbers beside their bytes:
// PramSize 00000001 is 16 MiB, and the selector byte of Setup says which size.
TEST(Platsim, KnownVariablesAreDecodedBesideTheirBytes) {
  const std::string scenario = (scenario_tests::scenarioDir() / "variant0.json").string();
  const auto text = runCommand(platsim() + " --scenario " + scenario);
  for (const char *line : {"      value: 00000001\n      reads as: size 0x1000000 (16 MiB)",
                           "      value: 0000007F00000000\n      reads as: base 0x7f000000",
                           "      reads as: PRAM size selector '2' (16 MiB)"})
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
  const auto doc = nlohmann::json::parse(runCommand(platsim() + " --json --scenario " + scenario).out);
  std::map<std::string, nlohmann::json> decoded;
  for (const auto &v : doc["variables_after"]) decoded[v["name"]] = v.value("decoded", nlohmann::json());
  EXPECT_EQ(decoded["PramSize"], (nlohmann::json{{"size", 0x1000000}}));
  EXPECT_EQ(decoded["PramBaseAddress"], (nlohmann::json{{"base", 0x7F000000}}));
  EXPECT_EQ(decoded["Setup"], (nlohmann::json{{"pram_size_selector", '2'}, {"pram_size", 0x1000000}}));
}

// Plugging in the charger of a variant-2 board changes nothing the driver
// sees: no variant-2 call addresses the charger on bus 2. The report says so
// after the run; the PMIC's own change is reached and goes unremarked.
TEST(Platsim, AStepWhoseDeviceNoLaterCallAddressesIsPointedOut) {
  const auto file = scenario_tests::writeFile(scenario_tests::scratchDir("unreached") / "story.json", R"({
    "platform_info": {"pmic_type": 2},
    "machine": {"devices": [{"kind": "variant2_pmic"}, {"kind": "charger", "registers": {"0x08": "0x00"}}]},
    "pmic_calls": ["IsVbusPresent",
      {"device": "charger", "registers": {"0x08": "0x80"}, "label": "charger plugged in"},
      {"device": "variant2_pmic", "registers": {"0x00": "0x20"}, "label": "VBUS up"},
      "IsVbusPresent"]})");
  const auto text = runCommand(platsim() + " --scenario " + file.string());
  EXPECT_NE(text.out.find("Note: no call after the step at 1145.700 us (set charger (bus 2 6B) "
                          "{\"registers\":{\"0x08\":\"0x80\"}} \"charger plugged in\") addressed the device it changed."),
            std::string::npos)
      << text.out;
  EXPECT_EQ(text.out.find("Note: no call after the step at 1145.700 us (set variant2_pmic"), std::string::npos);
  const auto doc = nlohmann::json::parse(runCommand(platsim() + " --json --scenario " + file.string()).out);
  EXPECT_EQ(doc["steps"][0]["device_reached"], false);
  EXPECT_EQ(doc["steps"][1]["device_reached"], true);
}

}  // namespace

namespace {

// A bus segment can begin in one call and end in the next (a transfer the
// driver left on the wire): its line's time lies before the call's start and
// is shown as a negative offset, not as a wrapped-around unsigned one.
TEST(PlatsimTrafficLine, ATimeBeforeTheCallsStartIsANegativeOffset) {
  EXPECT_EQ(platsim::callOffsetText(1'300, 1'000, 14), "+      0.300 us");
  EXPECT_EQ(platsim::callOffsetText(1'000, 1'300, 14), "-      0.300 us");
  EXPECT_EQ(platsim::callOffsetNs(1'000, 1'300), -300);
  EXPECT_EQ(platsim::callOffsetNs(1'300, 1'000), 300);
}

}  // namespace
