// The fault plan and its injector: each kind of fault point, taken from a
// counting run and injected alone, changes what the driver meets at exactly
// that point; the deadline stops an operation; the oracles see what they
// guard. Asserted on the trace and on the machine's side interface.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "model/robustness/checked_run.h"
#include "i2c/i2c_register_access.h"
#include "model/scenario/scenario_json.h"
#include "soc/hardware_access.h"
#include "soc/pmic_bus_semaphore.h"
#include "acpi/platform_variables.h"
#include "tests/support/platform_test_support.h"

namespace {

using model::FaultKind;
using model::FaultPlan;
using model::FaultPoint;

// A platform built afresh from scenario text, its devices behind `plan`.
struct InjectedRun {
  InjectedRun(const std::string &text, FaultPlan &plan) : document(model::parseScenario(text)) {
    model::routeI2cDevicesThroughPlan(document.scenario.machine, plan);
    platform = std::make_unique<model::Platform>(document.scenario);
    injector = std::make_unique<model::FaultInjector>(*platform, plan);
  }
  // Runs boot and calls; `records` then holds every operation's trace records.
  model::CheckedRun run() {
    return model::runChecked(*platform, *injector, platform->hobList(), document.pmicCalls,
                             [this](const std::string &, std::span<const model::TraceRecord> r) {
                               records.insert(records.end(), r.begin(), r.end());
                             });
  }
  template <typename Event>
  std::vector<Event> all() const {
    std::vector<Event> out;
    for (const auto &r : records)
      if (const auto *e = std::get_if<Event>(&r.event)) out.push_back(*e);
    return out;
  }

  model::ScenarioDocument document;
  std::unique_ptr<model::Platform> platform;
  std::unique_ptr<model::FaultInjector> injector;
  std::vector<model::TraceRecord> records;
};

const char *const kVariant1 = R"({"platform_info": {"pmic_type": 1},
  "machine": {"power_unit": {"registers": {"0x104": "0x100"}},
              "devices": [{"kind": "variant1_pmic"}]},
  "pmic_calls": [{"op": "WriteRegister", "register": "0x26", "value": "0x5A"}]})";

// Variant 1 with a read as well as a write: the PMIC sends a byte.
const char *const kVariant1Read = R"({"platform_info": {"pmic_type": 1},
  "machine": {"power_unit": {"registers": {"0x104": "0x100"}},
              "devices": [{"kind": "variant1_pmic", "registers": {"0x26": "0x5A", "0x27": "0xC3"}}]},
  "pmic_calls": [{"op": "ReadRegister", "register": "0x26"}, {"op": "ReadRegister", "register": "0x27"}]})";

std::vector<FaultPoint> censusOf(const std::string &text) {
  FaultPlan census;
  InjectedRun(text, census).run();
  return census.census();
}

const FaultPoint &firstOf(const std::vector<FaultPoint> &census, FaultKind kind) {
  for (const auto &point : census)
    if (point.kind == kind) return point;
  throw std::runtime_error("no such fault point: " + model::kindName(kind));
}

TEST(FaultPlan, CensusListsEachKindTheScenarioPasses) {
  const auto census = censusOf(kVariant1);
  for (FaultKind kind : {FaultKind::FirmwareCall, FaultKind::I2cAddressNack, FaultKind::I2cDataNack,
                         FaultKind::ControllerPollStuck, FaultKind::SemaphoreNever, FaultKind::SemaphoreLate,
                         FaultKind::PmTimerStopped, FaultKind::SidebandBitFlip, FaultKind::ConfigAllOnes})
    EXPECT_NO_THROW(firstOf(census, kind)) << model::kindName(kind);
  const auto reading = censusOf(kVariant1Read);
  for (FaultKind kind : {FaultKind::I2cWrongByte, FaultKind::I2cLateByte})
    EXPECT_NO_THROW(firstOf(reading, kind)) << model::kindName(kind);
  // A firmware call appears once per status it can fail with.
  std::size_t setupReads = 0;
  for (const auto &point : census) setupReads += point.kind == FaultKind::FirmwareCall && point.index == 0;
  EXPECT_EQ(setupReads, model::failureStatuses(model::FirmwareService::GetVariable).size());
}

TEST(FaultInjector, FirmwareCallFailsWithItsStatusAndTheNeededSize) {
  for (EFI_STATUS status : {EFI_DEVICE_ERROR, EFI_BUFFER_TOO_SMALL}) {
    FaultPlan plan(FaultPoint{FaultKind::FirmwareCall, 0, status, "GetVariable"});
    InjectedRun r("{}", plan);
    r.platform->boot();
    const auto reads = testing_support::callsTo(r.platform->trace(), "GetVariable");
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads[0].subject, "Setup");
    EXPECT_EQ(reads[0].status, status);
    for (std::size_t i = 1; i < reads.size(); i++) EXPECT_NE(reads[i].status, status) << "only the one call fails";
  }
  // The size reported with EFI_BUFFER_TOO_SMALL exceeds the buffer offered.
  FaultPlan plan(FaultPoint{FaultKind::FirmwareCall, 0, EFI_BUFFER_TOO_SMALL, "GetVariable"});
  InjectedRun r("{}", plan);
  EFI_RUNTIME_SERVICES *rt = r.platform->firmware().systemTable()->RuntimeServices;
  static const EFI_GUID setupGuid = SETUP_VARIABLE_GUID;
  std::uint8_t buffer[4];
  UINTN size = sizeof buffer;
  EXPECT_EQ(rt->GetVariable(u"Setup", &setupGuid, nullptr, &size, buffer), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 616u);
}

TEST(FaultInjector, I2cSegmentNackedAtItsAddressOrItsData) {
  const auto census = censusOf(kVariant1);
  for (FaultKind kind : {FaultKind::I2cAddressNack, FaultKind::I2cDataNack}) {
    FaultPlan plan(firstOf(census, kind));
    InjectedRun r(kVariant1, plan);
    r.run();
    const auto segments = r.all<model::I2cTransaction>();
    ASSERT_FALSE(segments.empty());
    EXPECT_FALSE(segments[0].acked) << model::kindName(kind);
    EXPECT_EQ(segments[0].bytes.size(), kind == FaultKind::I2cAddressNack ? 0u : 1u) << model::kindName(kind);
  }
}

TEST(FaultInjector, SemaphoreNeverOrLateFromTheRequestOn) {
  const auto census = censusOf(kVariant1);
  FaultPlan never(firstOf(census, FaultKind::SemaphoreNever));
  InjectedRun r(kVariant1, never);
  r.run();
  EXPECT_FALSE(r.platform->machine().powerUnit().driverOwnsBus());
  EXPECT_FALSE(r.all<model::SidebandMessage>().empty());
  for (const auto &m : r.all<model::SidebandMessage>())
    if (!m.write && m.reg == model::PowerUnit::kRegPmicBusSemaphore) EXPECT_EQ(m.value & 1, 0u) << "never granted";
}

// The time allowance for semaphore waits is the time the driver really
// waited: a grant that comes at once earns microseconds, so a wait made long
// by something else is still judged against the plain bound; a request
// waited out and withdrawn earns its whole wait.
TEST(FaultInjector, TheSemaphoreAllowanceIsTheTimeTheDriverWaited) {
  FaultPlan none = FaultPlan::none();
  InjectedRun granted(kVariant1, none);
  granted.run();
  EXPECT_GT(granted.injector->semaphoreWaited(), 0u);
  EXPECT_LT(granted.injector->semaphoreWaited(), 1'000'000u) << "a grant after 20 us, seen at the next 10 us poll";

  FaultPlan never(firstOf(censusOf(kVariant1), FaultKind::SemaphoreNever));
  InjectedRun denied(kVariant1, never);
  denied.run();
  EXPECT_GE(denied.injector->semaphoreWaited(), 30'000'000u) << "the whole 3000 x 10 us wait";
  EXPECT_LE(denied.injector->semaphoreWaited(), model::kSemaphoreWaitAllowance);
}

TEST(FaultInjector, PmTimerAndControllerPollStuckFromTheirPointOn) {
  FaultPlan timer(FaultPoint{FaultKind::PmTimerStopped, 1, 0, ""});
  InjectedRun r("{}", timer);
  r.injector->bindFront();
  const UINT32 first = ReadPort32(0x408);
  const UINT32 stopped = ReadPort32(0x408);
  r.platform->clock().advance(1'000'000);
  EXPECT_EQ(ReadPort32(0x408), stopped);
  EXPECT_NE(first, stopped) << "the readings before the stop move with time";

  const auto census = censusOf(kVariant1);
  // The enable status, first read while the controller is still disabled.
  const auto poll = std::find_if(census.begin(), census.end(), [](const FaultPoint &p) {
    return p.kind == FaultKind::ControllerPollStuck && p.where.ends_with("0x9c");
  });
  ASSERT_NE(poll, census.end());
  FaultPlan stuck(*poll);
  InjectedRun s(kVariant1, stuck);
  const auto run = s.run();
  // The controller's status no longer follows the engine: the operation
  // runs into the driver's wait bounds instead of finishing in microseconds.
  EXPECT_GT(run.times.back().duration, 1'000'000u) << describe(*poll);
}

// Each read of the semaphore register is a point for its owned and for its
// request bit. Whichever answer comes flipped, the run ends with the driver
// neither owning nor requesting the bus (the oracles check it) within its bound.
TEST(FaultInjector, ASidebandAnswerWithABitFlippedLeavesNoRequestStanding) {
  std::size_t flips = 0;
  for (const auto &point : censusOf(kVariant1)) {
    if (point.kind != FaultKind::SidebandBitFlip || !point.where.starts_with("port 4 register 0x10e")) continue;
    FaultPlan plan(point);
    InjectedRun r(kVariant1, plan);
    const auto run = r.run();
    EXPECT_FALSE(run.violation) << describe(point) << ": " << run.violation->oracle << ": " << run.violation->detail;
    EXPECT_EQ(r.platform->machine().powerUnit().value(model::PowerUnit::kRegPmicBusSemaphore) & 3u, 0u)
        << describe(point);
    flips++;
  }
  EXPECT_GE(flips, 6u) << "the reads before the request, of the grant and at the release, two bits each";
}

TEST(FaultInjector, ConfigurationSpaceReadsAllOnesFromItsPointOn) {
  FaultPlan plan(FaultPoint{FaultKind::ConfigAllOnes, 0, 0, ""});
  InjectedRun r("{}", plan);
  r.injector->bindFront();
  constexpr UINTN kBus6 = 0xE00C7000, kBus5 = 0xE00C6000;
  EXPECT_NE(ReadMmio32(kBus6), 0xFFFFFFFFu) << "the identification read is no point";
  EXPECT_EQ(ReadMmio32(kBus6 + 0x04), 0xFFFFFFFFu);
  EXPECT_EQ(ReadMmio32(kBus6 + 0x10), 0xFFFFFFFFu);
  EXPECT_EQ(ReadMmio32(kBus6), 0xFFFFFFFFu);
  WriteMmio32(kBus6 + 0x04, 0x6);  // lost
  EXPECT_EQ(r.platform->machine().i2cFunction(6).command() & 0x6, 0u);
  EXPECT_NE(ReadMmio32(kBus5), 0xFFFFFFFFu) << "another controller's space answers";
}

// A wrong byte is taken as the register's value; a late one fails its read,
// and the byte arriving after the driver gave up reaches no later read.
TEST(FaultInjector, AWrongByteIsReadAsSentALateOneFailsItsReadOnly) {
  struct Case {
    FaultKind kind;
    EFI_STATUS firstStatus;
    UINT8 firstByte;  // 0x11 when the read failed: the buffer as it was
  };
  for (const Case &c : {Case{FaultKind::I2cWrongByte, EFI_SUCCESS, 0x5B}, Case{FaultKind::I2cLateByte, EFI_TIMEOUT, 0x11}}) {
    FaultPlan plan(FaultPoint{c.kind, 0, 0, ""});
    InjectedRun r(kVariant1Read, plan);
    ASSERT_EQ(r.platform->boot(), EFI_SUCCESS);
    r.injector->bindFront();
    UINT8 first = 0x11, second = 0x11;
    EXPECT_EQ(I2cReadRegister(6, 0x5E, 0x26, 1, &first), c.firstStatus) << model::kindName(c.kind);
    EXPECT_EQ(first, c.firstByte) << model::kindName(c.kind);
    // Right after a late byte the controller may still be busy with it: the
    // next read fails as busy, or gets its own register's value.
    const EFI_STATUS status = I2cReadRegister(6, 0x5E, 0x27, 1, &second);
    EXPECT_EQ(second, status == EFI_SUCCESS ? 0xC3 : 0x11) << model::kindName(c.kind) << " " << std::hex << status;
    r.platform->clock().advance(model::kLateByte);
    EXPECT_EQ(I2cReadRegister(6, 0x5E, 0x27, 1, &second), EFI_SUCCESS) << model::kindName(c.kind);
    EXPECT_EQ(second, 0xC3) << model::kindName(c.kind) << ": register 0x27's own value";
  }
}

// Two faults at once: the semaphore never granted and the PM timer stopped
// at the first reading of the wait. The wait still lasts about its 3000 x
// 10 us, within the allowance of one request, not several times that.
TEST(FaultInjector, ASemaphoreWaitOnAStoppedTimerStaysWithinItsAllowance) {
  const auto census = censusOf(kVariant1);
  FaultPlan plan({firstOf(census, FaultKind::SemaphoreNever), FaultPoint{FaultKind::PmTimerStopped, 0, 0, ""}});
  InjectedRun r(kVariant1, plan);
  ASSERT_EQ(r.platform->boot(), EFI_SUCCESS);
  r.injector->bindFront();
  const auto begin = r.platform->clock().now();
  EXPECT_EQ(AcquirePmicBusSemaphore(), EFI_TIMEOUT);
  const auto waited = r.platform->clock().now() - begin;
  EXPECT_GE(waited, 25'000'000u) << "3000 passes of about 10 us";
  EXPECT_LE(waited, model::kSemaphoreWaitAllowance);
}

// A controller whose decoding goes off between two calls: not the one the
// driver used last (its retargeting write comes first), another one, which
// the driver then enables afresh.
TEST(FaultInjector, DecodingLostBetweenCallsIsRestoredByTheDriver) {
  std::stringstream text;
  text << std::ifstream(std::string(PROJECT_SOURCE_DIR) + "/scenarios/bringup_story.json").rdbuf();
  const auto census = censusOf(text.str());
  const FaultPoint &lost = firstOf(census, FaultKind::DecodingLost);
  FaultPlan plan(lost);
  InjectedRun r(text.str(), plan);
  const auto run = r.run();
  EXPECT_FALSE(run.violation) << describe(lost);
  const unsigned bus = static_cast<unsigned>(std::stoul(lost.where.substr(4)));
  EXPECT_NE(r.platform->machine().i2cFunction(bus).command() & 0x2, 0u) << "decoding on again";
}

TEST(FaultInjector, DeadlineStopsTheOperationInProgress) {
  FaultPlan plan = FaultPlan::none();
  InjectedRun r("{}", plan);
  r.injector->bindFront();
  r.injector->setDeadline("test", r.platform->clock().now() + 1500, 0);
  EXPECT_NO_THROW(ReadPort32(0x408));
  EXPECT_NO_THROW(ReadPort32(0x408));
  EXPECT_THROW(ReadPort32(0x408), model::DeadlineExceeded);
  r.injector->clearDeadline();
  EXPECT_NO_THROW(ReadPort32(0x408));
}

TEST(Trace, LimitKeepsTheFirstRecordsAndCountsTheRest) {
  model::Trace trace;
  trace.setLimit(2);
  for (std::uint8_t v = 0; v < 5; v++) trace.record(v, model::ResetRequest{v});
  ASSERT_EQ(trace.records().size(), 2u);
  EXPECT_EQ(std::get<model::ResetRequest>(trace.records()[1].event).value, 1);
  EXPECT_EQ(trace.dropped(), 3u);
  trace.clear();
  EXPECT_EQ(trace.dropped(), 0u);
}

}  // namespace
