// FIFO time-outs read out of the controller's register traffic: a run of
// status polls that the driver left while the reading it waited on was
// still lacking is a time-out; one that ended with the data register (the
// byte taken, the command queued) or with an abort is not.
#include <gtest/gtest.h>

#include <vector>

#include "model/platform.h"
#include "model/scenario/scenario_json.h"
#include "tools/platsim/fifo_waits.h"
#include "tools/platsim/pmic_report.h"
#include "tools/platsim/session.h"

namespace {

using model::AccessKind;

constexpr std::uint64_t kDataCommand = 0x10, kSlaveAddress = 0x04, kRaw = 0x34, kClearAbort = 0x54, kEnable = 0x6C,
                        kStatus = 0x70, kTxLevel = 0x74;
constexpr std::uint32_t kRoom = 0x02, kData = 0x08;

struct Access {
  AccessKind kind;
  std::uint64_t offset;
  std::uint32_t value;
};
Access r(std::uint64_t offset, std::uint32_t value) { return {AccessKind::MmioRead, offset, value}; }
Access w(std::uint64_t offset, std::uint32_t value) { return {AccessKind::MmioWrite, offset, value}; }

// `rounds` passes of a wait: each the reads given.
std::vector<Access> polls(std::vector<Access> round, int rounds) {
  std::vector<Access> out;
  for (int i = 0; i < rounds; i++) out.insert(out.end(), round.begin(), round.end());
  return out;
}
std::vector<Access> operator+(std::vector<Access> a, const std::vector<Access> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(FifoWaits, AWaitLeftWithItsReadingUnchangedIsATimeOut) {
  const std::vector<Access> readQueued = {w(kDataCommand, 0x300)};
  const struct {
    const char *name;
    std::vector<Access> accesses;
    std::size_t timeouts;
  } cases[] = {
      {"receive data never came", readQueued + polls({r(kRaw, 0), r(kStatus, kRoom)}, 1024), 1},
      {"receive data came", readQueued + polls({r(kRaw, 0), r(kStatus, kRoom)}, 5) + std::vector{r(kRaw, 0), r(kStatus, kRoom | kData), r(kDataCommand, 0x5A)}, 0},
      {"given up, then the next transaction", readQueued + polls({r(kRaw, 0), r(kStatus, kRoom)}, 1024) + std::vector{w(kSlaveAddress, 0x6E)}, 1},
      {"no read queued: an idle wait, not a FIFO wait", polls({r(kStatus, kRoom | 0x20)}, 100), 0},
      {"no room in the transmit FIFO", polls({r(kStatus, 0), r(kRaw, 0)}, 1025), 1},
      {"room came, the byte queued", polls({r(kStatus, 0), r(kRaw, 0)}, 3) + std::vector{r(kStatus, kRoom), r(kRaw, 0), w(kDataCommand, 0x2B)}, 0},
      {"the transmit FIFO never drained", std::vector{w(kDataCommand, 0x22B)} + polls({r(kRaw, 0), r(kTxLevel, 1)}, 1024), 1},
      {"the transmit FIFO drained", std::vector{w(kDataCommand, 0x22B)} + polls({r(kRaw, 0), r(kTxLevel, 1)}, 4) + std::vector{r(kRaw, 0), r(kTxLevel, 0)}, 0},
      {"one reading is a test, not a wait", readQueued + std::vector{r(kRaw, 0), r(kStatus, kRoom), w(kSlaveAddress, 0x6E)}, 0},
      {"an abort ends the wait as a NACK", readQueued + polls({r(kRaw, 0), r(kStatus, kRoom)}, 3) + std::vector{r(kRaw, 0x40), r(kClearAbort, 0)}, 0},
      {"disabling the controller drops the queued read", readQueued + std::vector{w(kEnable, 0)} + polls({r(kStatus, kRoom)}, 10), 0},
  };
  for (const auto &c : cases) {
    platsim::FifoWaitWatch watch;
    for (const auto &a : c.accesses) watch.access(6, a.offset, {a.kind, 32, 0xFE910000 + a.offset, a.value});
    EXPECT_EQ(watch.endCall(), c.timeouts) << c.name;
    EXPECT_EQ(watch.endCall(), 0u) << c.name << ": counted once";
  }
}

struct HostRun {
  explicit HostRun(const char *json)
      : doc(model::parseScenario(json)), platform(doc.scenario), driver(platform),
        session(platsim::runSession(platform, driver, doc.pmicCalls, {nullptr, false, false})) {}
  model::ScenarioDocument doc;
  model::Platform platform;
  model::HostDriver driver;
  platsim::Session session;
};

// A device that holds SCL low when asked for a byte: the read's receive
// wait runs out, on the line of the call that made it, in text and JSON.
TEST(FifoWaits, AByteThatNeverArrivesIsOnTheCallsLine) {
  HostRun run(R"({"machine": {"devices": [{"kind": "register_file", "bus": 6, "address": "0x6E", "stretch_reads": true}]},
              "pmic_calls": [{"op": "ReadRegister", "register": "0x00"}]})");
  EXPECT_EQ(run.session.operations.at(1).failures.fifoTimeouts, 1u);
  const std::string text = platsim::pmicCallsText(run.session);
  EXPECT_NE(text.find("underneath: 1 FIFO time-out"), std::string::npos) << text;
  EXPECT_EQ(platsim::pmicCallsJson(run.session)[0]["failures"]["fifo_timeouts"], 1);
}

// The example scenarios' transfers all complete: no FIFO wait runs out in them.
TEST(FifoWaits, TransfersThatCompleteCountNone) {
  HostRun run(R"({"pmic_calls": ["InitPlatform", "GetDeviceId", {"op": "WriteRegister", "register": "0x26", "value": "0x5A"},
                             {"op": "ReadRegister", "register": "0x00"}]})");
  for (const auto &op : run.session.operations) EXPECT_EQ(op.failures.fifoTimeouts, 0u) << op.name;
}

}  // namespace
