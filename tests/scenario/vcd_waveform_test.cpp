// The waveform platsim writes with --vcd, decoded by an independent I2C
// decoder (sigrok-cli's), shows the same bytes as the trace, at the times the
// bus engine put them on the wire.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tests/scenario/inline_scenarios.h"
#include "tests/scenario/platsim_runner.h"

namespace {

using scenario_tests::platsim;
using scenario_tests::runCommand;

// One decoded event: "S", "Sr", "P", "A6E w", "A6E r", "D2B".
struct WireEvent {
  std::string text;
  std::uint64_t begin;  // ns (a sample per ns at the VCD's 1 ns timescale)
  std::uint64_t end;
};

std::string sigrokCommand(const std::filesystem::path &vcd, unsigned bus) {
  const std::string b = std::to_string(bus);
  return "sigrok-cli -I vcd -i " + vcd.string() + " -P i2c:scl=scl" + b + ":sda=sda" + b +
         " -A i2c=start:repeat-start:stop:address-read:address-write:data-read:data-write"
         " --protocol-decoder-samplenum 2>&1";
}

std::vector<WireEvent> decodeWithSigrok(const std::filesystem::path &vcd, unsigned bus) {
  const auto run = runCommand(sigrokCommand(vcd, bus));
  EXPECT_EQ(run.exitCode, 0) << run.out;
  std::vector<WireEvent> out;
  const std::regex line(R"((\d+)-(\d+) i2c-1: (Start repeat|Start|Stop|Address (read|write): ([0-9A-F]+)|Data (read|write): ([0-9A-F]+)))");
  std::istringstream in(run.out);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    WireEvent e{"", std::stoull(m[1]), std::stoull(m[2])};
    const std::string what = m[3];
    if (what == "Start") e.text = "S";
    else if (what == "Start repeat") e.text = "Sr";
    else if (what == "Stop") e.text = "P";
    else if (m[5].matched) e.text = "A" + std::string(m[5]) + (m[4] == "read" ? " r" : " w");
    else e.text = "D" + std::string(m[7]);
    out.push_back(e);
  }
  return out;
}

std::string hex(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", v);
  return text;
}

struct Variant {
  const char *name;
  const char *scenario;
  unsigned bus;
};
void PrintTo(const Variant &v, std::ostream *os) { *os << v.name; }

class VcdWaveform : public ::testing::TestWithParam<Variant> {};

TEST_P(VcdWaveform, InitPlatformDecodesToTheBytesOfTheTraceAtTheirTimes) {
  ASSERT_EQ(runCommand("command -v sigrok-cli >/dev/null").exitCode, 0)
      << "sigrok-cli is missing: scripts/ensure-deps.sh installs it";
  const Variant &v = GetParam();
  const auto dir = scenario_tests::scratchDir(std::string("vcd-") + v.name);
  const auto scenario = scenario_tests::writeFile(dir / "scenario.json", v.scenario);
  const auto vcd = dir / "bus.vcd", trace = dir / "trace.jsonl";
  const auto run = runCommand(platsim() + " --scenario " + scenario.string() + " --vcd " + vcd.string() + " --trace " +
                              trace.string());
  ASSERT_EQ(run.exitCode, 0) << run.out;

  // What the trace says went over the bus, segment by segment.
  std::vector<nlohmann::json> segments;
  std::ifstream in(trace);
  for (std::string l; std::getline(in, l);) {
    auto record = nlohmann::json::parse(l);
    if (record["type"] == "i2c" && record["bus"] == v.bus) segments.push_back(record);
  }
  ASSERT_GT(segments.size(), 4u) << "InitPlatform made next to no traffic";

  const auto decoded = decodeWithSigrok(vcd, v.bus);
  // The driver's register transactions on the wire: a write is START,
  // address, register, value, STOP; a read is START, address, register,
  // repeated START, address, value, STOP. So a write segment of the register
  // alone is followed by a repeated START, and every other segment by a STOP.
  auto endsWithStop = [](const nlohmann::json &s) { return s["read"].get<bool>() || s["bytes"].size() != 1; };
  std::vector<std::string> expected, seen;
  std::vector<const nlohmann::json *> stopped;
  for (std::size_t i = 0; i < segments.size(); i++) {
    const auto &s = segments[i];
    expected.push_back(i > 0 && !endsWithStop(segments[i - 1]) ? "Sr" : "S");
    expected.push_back("A" + hex(s["address"]) + (s["read"].get<bool>() ? " r" : " w"));
    for (unsigned b : s["bytes"]) expected.push_back("D" + hex(b));
    if (endsWithStop(s)) {
      expected.push_back("P");
      stopped.push_back(&s);
    }
  }
  for (const auto &e : decoded) seen.push_back(e.text);
  EXPECT_EQ(seen, expected);

  // Each START lies in the first SCL cell of its segment, each STOP in the last.
  const std::uint64_t cell = 2400;  // fast mode: 0x71 + 0xCE cycles of the 133 MHz controller clock
  std::vector<std::uint64_t> starts, stops;
  for (const auto &e : decoded) {
    if (e.text == "S" || e.text == "Sr") starts.push_back(e.begin);
    if (e.text == "P") stops.push_back(e.begin);
  }
  ASSERT_EQ(starts.size(), segments.size());
  ASSERT_EQ(stops.size(), stopped.size());
  for (std::size_t i = 0; i < starts.size(); i++) {
    const std::uint64_t start = segments[i]["start"];
    EXPECT_TRUE(starts[i] >= start && starts[i] <= start + cell) << "segment " << i << " START at " << starts[i];
  }
  for (std::size_t i = 0; i < stops.size(); i++) {
    const std::uint64_t end = (*stopped[i])["end"];
    EXPECT_TRUE(stops[i] + cell >= end && stops[i] <= end) << "STOP " << i << " at " << stops[i];
  }
}

std::vector<Variant> initPlatformOnBus6() {
  std::vector<Variant> out;
  for (const auto &s : scenario_tests::kInitPlatformScenarios) out.push_back({s.name, s.json, 6});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Variants, VcdWaveform, ::testing::ValuesIn(initPlatformOnBus6()),
                         [](const auto &info) { return std::string(info.param.name); });

// Beside the buses, the waveform marks each PMIC call (high from the call to
// its return, as the JSON report times it) and the power unit's own use of bus 6.
TEST(VcdWaveform, MarksEachCallAndThePowerUnitsUseOfBus6) {
  const auto dir = scenario_tests::scratchDir("vcd-markers");
  const auto scenario = (scenario_tests::scenarioDir() / "fault_semaphore_never_granted.json").string();
  const auto vcd = dir / "bus.vcd";
  const auto json = runCommand(platsim() + " --json --scenario " + scenario + " --vcd " + vcd.string());
  ASSERT_EQ(json.exitCode, 0);
  // The identifiers of the markers, then every change of each as (time, level).
  std::ifstream in(vcd);
  std::map<std::string, std::string> ids;
  std::map<std::string, std::vector<std::pair<std::uint64_t, char>>> changes;
  std::uint64_t now = 0;
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_match(l, m, std::regex(R"(\$var wire 1 (\S+) (call|pu_bus6) \$end)"))) ids[m[1]] = m[2];
    else if (l.size() > 1 && l[0] == '#') now = std::stoull(l.substr(1));
    else if (l.size() >= 2 && (l[0] == '0' || l[0] == '1') && ids.contains(l.substr(1)))
      changes[ids[l.substr(1)]].push_back({now, l[0]});
  }
  std::vector<std::pair<std::uint64_t, char>> expected = {{0, '0'}};
  const auto report = nlohmann::json::parse(json.out);
  for (const auto &call : report["pmic_calls"]) {
    const std::uint64_t begin = call["begin_ns"];
    expected.push_back({begin, '1'});
    expected.push_back({begin + call["duration_ns"].get<std::uint64_t>(), '0'});
  }
  EXPECT_EQ(changes["call"], expected);
  // The scenario's power unit uses bus 6 for the whole first second.
  EXPECT_EQ(changes["pu_bus6"], (std::vector<std::pair<std::uint64_t, char>>{{0, '0'}, {0, '1'}, {1'000'000'000, '0'}}));
}

}  // namespace
