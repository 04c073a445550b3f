// A run summarised as its trace is made: the trace file streams every record
// (the lines the kept trace gives, with the semaphore's grants and releases
// and the power unit's use of bus 6 among them), the platform keeps no
// record, a call of thousands of polls keeps a handful of lines, and what
// failed inside a call is counted on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "model/platform.h"
#include "model/scenario/scenario_json.h"
#include "tools/platsim/pmic_report.h"
#include "tools/platsim/session.h"
#include "tools/platsim/trace_jsonl.h"

namespace {

struct StreamedRun {
  StreamedRun(const model::ScenarioDocument &doc, bool keepRecords)
      : platform(doc.scenario), driver(platform),
        session(platsim::runSession(platform, driver, doc.pmicCalls, {&trace, keepRecords, true})) {}
  model::Platform platform;
  model::HostDriver driver;
  std::ostringstream trace;
  platsim::Session session;
};

std::vector<nlohmann::json> linesOf(const std::string &jsonl) {
  std::vector<nlohmann::json> out;
  std::istringstream in(jsonl);
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

// The never-granted semaphore: 3000 polls before each transaction.
constexpr const char *kNeverGranted = R"({
  "machine": {"power_unit": {"registers": {"0x104": "0x100"}, "grant_latency_ns": null,
                             "bus_usage": [{"start_ns": 0, "end_ns": 1000000000}]}},
  "pmic_calls": [{"op": "WriteRegister", "register": "0x26", "value": "0x5A"}, {"op": "ReadRegister", "register": "0x00"}]})";

// Each streamed line of a record is the record as the kept trace gives it,
// with the call it belongs to, in the same order; the lines the stream adds
// are steps, semaphore grants and releases and the power unit's windows.
TEST(StreamedRun, TheTraceFileIsTheKeptTraceLineForLine) {
  for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::path(PROJECT_SOURCE_DIR) / "scenarios")) {
    const auto doc = model::loadScenarioFile(entry.path().string());
    StreamedRun run(doc, true);
    std::vector<nlohmann::json> records;
    for (const auto &line : linesOf(run.trace.str())) {
      const std::string type = line["type"];
      if (type != "step" && type != "semaphore" && type != "power_unit_bus") records.push_back(line);
    }
    const auto &kept = run.platform.trace().records();
    ASSERT_EQ(records.size(), kept.size()) << entry.path();
    std::size_t op = 0;
    for (std::size_t i = 0; i < kept.size(); i++) {
      while (i >= run.session.operations[op].endRecord) op++;
      nlohmann::json expected = platsim::traceRecordJson(kept[i]);
      expected["op"] = op;
      expected["op_name"] = run.session.operations[op].name;
      if (const auto *r = run.session.operations[op].request; r && !r->label.empty()) expected["op_label"] = r->label;
      ASSERT_EQ(records[i], expected) << entry.path() << " record " << i;
    }
  }
}

TEST(StreamedRun, KeepsNoRecordAndFoldsThePolls) {
  const auto doc = model::parseScenario(kNeverGranted);
  StreamedRun run(doc, false);
  EXPECT_TRUE(run.platform.trace().records().empty());
  EXPECT_GT(run.session.records, 12'000u);  // two waits of 3000 polls, each of four or more records
  for (std::size_t call = 1; call < run.session.operations.size(); call++) {
    const auto &op = run.session.operations[call];
    EXPECT_LT(op.traffic.size(), 20u) << op.name;
    const auto json = platsim::pmicCallsJson(run.session)[call - 1];
    ASSERT_EQ(json["failures"], (nlohmann::json{{"nacks", 0},
                                                {"arbitration_losses", 1},
                                                {"collisions", 1},
                                                {"semaphore_timeouts", 1},
                                                {"poll_timeouts", 0},
                                                {"fifo_timeouts", 0},
                                                {"reset_requests", 0}}))
        << op.name;
    const auto semaphore = std::find_if(json["traffic"].begin(), json["traffic"].end(),
                                        [](const auto &line) { return line["kind"] == "semaphore"; });
    ASSERT_NE(semaphore, json["traffic"].end());
    EXPECT_EQ((*semaphore)["event"], "withdrawn");
    EXPECT_EQ((*semaphore)["polls"], 3000);
    // The delays between the polls are the request's time, not waits: the
    // waits of the split lie within the call's wait lines, outside it (less
    // what of them the wire already counts).
    EXPECT_EQ(op.budget.semaphore, (*semaphore)["span_ns"].get<model::Nanoseconds>()) << op.name;
    model::Nanoseconds waited = 0;
    for (const auto &line : json["traffic"])
      if (line["kind"] == "wait") waited += line["duration_ns"].get<model::Nanoseconds>();
    EXPECT_LE(op.budget.waits, waited) << op.name;
  }
  // The power unit's window on bus 6, once, in the trace file.
  const auto lines = linesOf(run.trace.str());
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto &l) { return l["type"] == "power_unit_bus"; }), 1);
}

TEST(StreamedRun, TheTraceCarriesTheSemaphoreGrantsAndReleases) {
  const auto doc = model::parseScenario(R"({"machine": {"power_unit": {"registers": {"0x104": "0x100"}}},
                                            "pmic_calls": [{"op": "ReadRegister", "register": "0x00"}]})");
  StreamedRun run(doc, false);
  std::vector<std::string> events;
  for (const auto &line : linesOf(run.trace.str()))
    if (line["type"] == "semaphore") {
      events.push_back(line["event"]);
      EXPECT_EQ(line["op_name"], "ReadRegister");
    }
  EXPECT_EQ(events, (std::vector<std::string>{"granted", "released"}));
  const std::string text = platsim::pmicCallsText(run.session);
  EXPECT_NE(text.find("semaphore requested, granted after"), std::string::npos) << text;
  EXPECT_NE(text.find("semaphore released after holding it"), std::string::npos) << text;
  EXPECT_GT(run.session.operations[1].budget.semaphore, 0);
}

// A conversion that never completes: the driver's poll of its control byte
// runs out, and the call says so although it returns a value.
TEST(StreamedRun, APollThatRunsOutIsATimeOutOnTheCallsLine) {
  const auto doc = model::parseScenario(R"({"machine": {"devices": [{"kind": "variant0_pmic",
                                            "conversion_time_ns": 100000000000}]},
                                            "pmic_calls": ["GetBatteryVoltage"]})");
  StreamedRun run(doc, false);
  const auto &op = run.session.operations.at(1);
  EXPECT_EQ(op.failures.pollTimeouts, 1u);
  EXPECT_NE(platsim::pmicCallsText(run.session).find("; underneath: 1 poll time-out"), std::string::npos);
}

}  // namespace
