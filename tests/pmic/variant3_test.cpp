// Variant 3 through the operations table of a booted image, on the models of
// its PMIC, companion device and further devices: the register traffic in
// order with the waits between transactions, results, and device registers.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "model/core/register_traffic.h"
#include "model/devices/variant3_board.h"
#include "pmic/pmic_ops.h"
#include "startup/module_globals.h"
#include "tests/support/hardware_fixture.h"
#include "tests/support/register_traffic_text.h"
#include "tests/support/timer_waits.h"

namespace {

using model::Nanoseconds;
using Words = std::vector<std::string>;

constexpr Nanoseconds kMicrosecond = 1'000;
constexpr Nanoseconds kMillisecond = 1'000'000;

// How a wait of the driver shows between two transactions on the wire. A
// transaction returns once its STOP is on the wire (a read once its byte has
// arrived, a write once the controller has gone idle), so the next one starts
// the wait plus its own setup after the previous one's end. Setting up a
// transaction (controller programming, register byte queued), the last poll
// for idle and the granularity of the timer add at most this much.
constexpr Nanoseconds kSetup = 16 * kMicrosecond;
// One count of the 3.579545 MHz PM timer, the resolution of a timed delay.
constexpr Nanoseconds kTimerTick = 280;

// One register transaction and the wait the driver makes before it.
struct Step {
  std::string word;  // as register_traffic_text.h writes it
  unsigned waitUs;
};
using Steps = std::vector<Step>;

// The time at which an operation was called and returned.
struct Call {
  Nanoseconds began;
  Nanoseconds returned;
};

constexpr std::uint32_t kPowerUnitSetting = 0xA5123456;  // register 0x137; its top byte goes to 0x3B

// Registers that show every read-modify-write: the control bits start clear,
// the inner registers with both states of the bits the window changes.
model::Variant3BoardConfig boardConfig() {
  model::Variant3BoardConfig config;
  config.pmic.primary = {{0x20, 0x12}, {0x21, 0x34}};
  config.pmic.secondary = {{0x07, 0x84}, {0x17, 0x01}};
  config.pmic.inner = {{0x05, 0xFF}, {0x01, 0x5A}};
  return config;
}

enum class Hob { PlatformInfo, NoPlatformInfo, NoHobList, PlatformInfoWithoutData };

// A platform-information HOB with no data, then the end HOB, whose length
// byte 0x08 lies where BoardId would be: a read past the HOB would see board 8.
std::vector<std::uint8_t> platformInfoHobWithoutData() {
  const EFI_GUID guid = PLATFORM_INFO_HOB_GUID;
  std::vector<std::uint8_t> list = {0x04, 0x00, 24, 0x00, 0, 0, 0, 0};
  const auto *name = reinterpret_cast<const std::uint8_t *>(&guid);
  list.insert(list.end(), name, name + sizeof guid);
  list.insert(list.end(), {0xFF, 0xFF, 0x08, 0x00, 0, 0, 0, 0});
  return list;
}

class Variant3 : public testing_support::HardwareTest {
 protected:
  model::Variant3Board board;

  void boot(model::Variant3BoardConfig config = boardConfig(), std::uint8_t boardId = 3,
            Hob hob = Hob::PlatformInfo) {
    model::Scenario scenario;
    scenario.firmware.platformInfo = model::PlatformInfoHob{boardId, 3};
    if (hob == Hob::NoPlatformInfo) scenario.firmware.platformInfo.reset();
    if (hob == Hob::NoHobList) scenario.firmware.hobList = model::HobListKind::Absent;
    if (hob == Hob::PlatformInfoWithoutData) {
      scenario.firmware.hobList = model::HobListKind::Raw;
      scenario.firmware.rawHobList = platformInfoHobWithoutData();
    }
    scenario.machine.powerUnit.registers[0x137] = kPowerUnitSetting;
    board = model::Variant3Board::attach(scenario.machine, config);
    start(scenario);
    if (hob == Hob::PlatformInfo) {
      ASSERT_NE(mPmicOps, nullptr);
      ASSERT_EQ(mPmicOps->Header.Type, 3u);
    } else {
      ASSERT_EQ(mPmicOps, nullptr);  // without platform information no table is selected
    }
  }
  const PMIC_OPS &ops() const { return *mPmicOps; }

  template <typename Operation>
  Call timed(Operation operation) {
    const Nanoseconds began = now();
    operation();
    return {began, now()};
  }

  std::vector<model::RegisterAccess> registerAccesses() {
    settle();
    return model::decodeRegisterAccesses(i2c());
  }
  Words registerTraffic() {
    settle();
    return testing_support::registerTraffic(trace());
  }

  // The traffic since the trace was cleared is exactly these transactions in
  // this order, each one starting as long after the previous one as the
  // driver's wait before it accounts for; and that wait is the driver's own
  // delay, timed on the PM timer, not the set-up time of the next transfer.
  void expectTraffic(const Steps &expected) {
    const auto accesses = registerAccesses();
    // Runs of timer reads longer than the transfer engine's 2 us polls; a run
    // may begin while the previous transfer's STOP is still on the wire.
    const auto delays = testing_support::timerWaits(trace(), 4 * kMicrosecond);
    Words words, expectedWords;
    for (const auto &a : accesses) words.push_back(testing_support::describe(a));
    for (const auto &s : expected) expectedWords.push_back(s.word);
    ASSERT_EQ(words, expectedWords);
    for (std::size_t i = 1; i < accesses.size(); i++) {
      const auto &previous = accesses[i - 1];
      ASSERT_GE(accesses[i].start, previous.end);
      const Nanoseconds gap = accesses[i].start - previous.end;
      const Nanoseconds wait = expected[i].waitUs * kMicrosecond;
      EXPECT_GE(gap, wait) << "wait before #" << i << " " << expected[i].word;
      EXPECT_LE(gap, wait + kSetup) << "wait before #" << i << " " << expected[i].word;
      Nanoseconds delayed = 0;
      for (const auto &d : delays)
        if (d.end > previous.end && d.end <= accesses[i].start) delayed += d.end - d.start;
      EXPECT_GE(delayed + kTimerTick, wait) << "delay before #" << i << " " << expected[i].word;
    }
  }
};

// ---- InitPlatform ----

// Write, then read back (the read returns what was written), 50 us apart.
void writeAndReadBack(Steps &steps, const char *device, std::uint8_t reg, std::uint8_t value) {
  char text[2][16];
  std::snprintf(text[0], sizeof text[0], "%s:w%02X=%02X", device, reg, value);
  std::snprintf(text[1], sizeof text[1], "%s:r%02X=%02X", device, reg, value);
  steps.push_back({text[0], 50});
  steps.push_back({text[1], 50});
}

Steps initPlatformSteps(bool board8, bool board9Or10) {
  Steps steps;
  writeAndReadBack(steps, "4F", 0xDF, 0x19);
  steps.front().waitUs = 0;
  const std::pair<std::uint8_t, std::uint8_t> pmicSettings[] = {
      {0x0D, 0x80}, {0x12, 0xB0}, {0x13, 0x00}, {0x14, 0x1A}, {0x19, 0x60}, {0x25, 0x13}, {0x57, 0x01},
      {0x59, 0x01}, {0x5A, 0x01}, {0x5D, 0x01}, {0xC6, 0x3D}, {0x67, 0x01}, {0x3B, 0x38}, {0x3C, 0x38},
      {0x5F, 0x01}, {0x30, 0x4A}, {0x31, 0x4A}, {0x2C, 0x2B}, {0x2A, 0x1F}};
  for (const auto &[reg, value] : pmicSettings) writeAndReadBack(steps, "6E", reg, value);
  steps.insert(steps.end(), {{"5E:w38=00", 50}, {"5E:w39=50", 5}, {"5E:w3A=02", 5}, {"5E:w3B=A5", 5},
                             {"5E:r07=84", 5}, {"5E:w07=85", 5}});
  if (board8) {
    steps.insert(steps.end(), {
        {"5E:r07=85", 5}, {"5E:w07=85", 50}, {"5E:r17=01", 50}, {"5E:w17=41", 50},
        // Inner 0x05: 0xFF with bits 5 and 4 cleared.
        {"5E:w25=6B", 50}, {"5E:w26=05", 100}, {"5E:w24=02", 100}, {"5E:r28=FF", 100},
        {"5E:w25=6B", 100}, {"5E:w26=05", 100}, {"5E:w27=CF", 100}, {"5E:w24=01", 100},
        // Inner 0x01: 0x5A with bit 4 cleared and bit 5 set.
        {"5E:w25=6B", 50}, {"5E:w26=01", 100}, {"5E:w24=02", 100}, {"5E:r28=5A", 100},
        {"5E:w25=6B", 100}, {"5E:w26=01", 100}, {"5E:w27=6A", 100}, {"5E:w24=01", 100},
    });
  }
  steps.push_back({"5E:w1D=7E", board8 ? 50u + 5u : 5u + 5u});
  steps.insert(steps.end(), {{"10:w30=D3", 50}, {"18:w30=D3", 50}, {"12:w30=D3", 50}, {"1A:w30=D3", 50}});
  if (board9Or10) steps.insert(steps.end(), {{"6E:wCD=33", 100}, {"6E:w9D=02", 100}, {"4F:wCC=2A", 100}});
  steps.insert(steps.end(), {{"6E:r20=12", 50 + 500}, {"6E:r21=34", 500}, {"6E:w20=FF", 500}, {"6E:w21=FF", 500}});
  return steps;
}

struct BoardCase {
  const char *name;
  std::uint8_t boardId;
  Hob hob;
  bool board8;
  bool board9Or10;
};
void PrintTo(const BoardCase &c, std::ostream *os) { *os << c.name; }

class Variant3Init : public Variant3, public ::testing::WithParamInterface<BoardCase> {};

TEST_P(Variant3Init, RunsEveryStepOfTheBoardInOrderWithItsWaits) {
  const BoardCase &c = GetParam();
  boot(boardConfig(), c.boardId, c.hob);
  // Without platform information the constructor selects no table; the
  // variant's own table is the only way in.
  const PMIC_OPS &table = c.hob == Hob::PlatformInfo ? ops() : *SelectPmicOps(3);
  EXPECT_EQ(table.InitPlatform(), EFI_SUCCESS);
  expectTraffic(initPlatformSteps(c.board8, c.board9Or10));

  EXPECT_EQ(board.pmic->inner().peek(0x05), c.board8 ? 0xCF : 0xFF);
  EXPECT_EQ(board.pmic->inner().peek(0x01), c.board8 ? 0x6A : 0x5A);
  for (const auto &device : board.further) EXPECT_EQ(device->peek(0x30), 0xD3);
  EXPECT_EQ(board.pmic->primary().peek(0x20), 0x00);  // cleared after they were saved
  EXPECT_EQ(board.pmic->primary().peek(0x21), 0x00);
  EXPECT_EQ(table.GetEventWord(), 0x1234);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, Variant3Init,
    ::testing::Values(BoardCase{"Board8", 8, Hob::PlatformInfo, true, false},
                      BoardCase{"Board9", 9, Hob::PlatformInfo, false, true},
                      BoardCase{"Board10", 10, Hob::PlatformInfo, false, true},
                      BoardCase{"Board7", 7, Hob::PlatformInfo, false, false},
                      BoardCase{"Board11", 11, Hob::PlatformInfo, false, false},
                      // An unknown board gets the common steps only.
                      BoardCase{"NoPlatformInfoHob", 8, Hob::NoPlatformInfo, false, false},
                      BoardCase{"NoHobList", 8, Hob::NoHobList, false, false},
                      BoardCase{"PlatformInfoTooShortForBoardId", 8, Hob::PlatformInfoWithoutData, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- The saved event word ----

TEST_F(Variant3, EventWordIsZeroBeforeInitPlatformAndNeverTouchesTheBus) {
  boot();
  EXPECT_EQ(ops().GetEventWord(), 0);
  EXPECT_TRUE(accesses().empty());
}

TEST_F(Variant3, SavedEventWordOutlivesClearEventWordAndNewEvents) {
  boot();
  ASSERT_EQ(ops().InitPlatform(), EFI_SUCCESS);
  settle();
  trace().clear();
  board.pmic->primary().poke(0x20, 0x99);
  board.pmic->primary().poke(0x21, 0x88);
  EXPECT_EQ(ops().GetEventWord(), 0x1234);
  EXPECT_TRUE(accesses().empty());

  const Call call = timed([&] { ops().ClearEventWord(); });
  const auto traffic = registerAccesses();
  ASSERT_FALSE(traffic.empty());
  EXPECT_GE(traffic.front().start - call.began, 500 * kMicrosecond);
  expectTraffic({{"6E:w20=FF", 500}, {"6E:w21=FF", 500}});
  EXPECT_EQ(board.pmic->primary().peek(0x20), 0x00);
  EXPECT_EQ(board.pmic->primary().peek(0x21), 0x00);
  EXPECT_EQ(ops().GetEventWord(), 0x1234);
}

struct FailedEventReadCase {
  const char *name;
  std::vector<std::uint8_t> refused;
  UINT16 eventWord;
};
void PrintTo(const FailedEventReadCase &c, std::ostream *os) { *os << c.name; }

class Variant3FailedEventRead : public Variant3, public ::testing::WithParamInterface<FailedEventReadCase> {};

TEST_P(Variant3FailedEventRead, SavesZeroForWhatCouldNotBeRead) {
  boot();
  for (std::uint8_t reg : GetParam().refused) board.pmic->refusePrimaryRegister(reg);
  EXPECT_EQ(ops().InitPlatform(), EFI_SUCCESS);
  EXPECT_EQ(ops().GetEventWord(), GetParam().eventWord);
  // The rest of the initialisation ran all the same, the clear included.
  const Words traffic = registerTraffic();
  ASSERT_EQ(traffic.size(), initPlatformSteps(false, false).size());
  EXPECT_EQ(traffic.back().substr(0, 6), "6E:w21");
}

INSTANTIATE_TEST_SUITE_P(
    Refused, Variant3FailedEventRead,
    ::testing::Values(FailedEventReadCase{"HighByte", {0x20}, 0x0034},
                      FailedEventReadCase{"LowByteDiscardsBoth", {0x21}, 0x0000},
                      FailedEventReadCase{"Both", {0x20, 0x21}, 0x0000}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Battery identification ----

struct BatteryIdCase {
  const char *name;
  std::uint8_t range;
  std::uint16_t code;
  std::uint8_t high;  // the companion's result registers 0x06 and 0x07
  std::uint8_t low;
  UINT16 batteryId;
  bool valid;
};
void PrintTo(const BatteryIdCase &c, std::ostream *os) { *os << c.name; }

class Variant3BatteryId : public Variant3, public ::testing::WithParamInterface<BatteryIdCase> {};

TEST_P(Variant3BatteryId, ScalesTheCodeByItsRange) {
  const BatteryIdCase &c = GetParam();
  model::Variant3BoardConfig config = boardConfig();
  config.companion.range = c.range;
  config.companion.code = c.code;
  boot(config);
  EXPECT_EQ(ops().GetBatteryId(), c.batteryId);
  EXPECT_EQ(board.companion->registers().peek(0x06), c.high);
  EXPECT_EQ(board.companion->registers().peek(0x07), c.low);
  EXPECT_EQ(ops().IsBatteryIdValid(), c.valid ? TRUE : FALSE);
}

INSTANTIATE_TEST_SUITE_P(
    Results, Variant3BatteryId,
    ::testing::Values(BatteryIdCase{"Code800Range2", 2, 800, 0x23, 0x20, 104, true},
                      BatteryIdCase{"Code0x800Range1", 1, 0x800, 0x18, 0x00, 533, false},
                      BatteryIdCase{"Code564Range1", 1, 564, 0x12, 0x34, 146, false},
                      BatteryIdCase{"Below90", 1, 345, 0x11, 0x59, 89, false},
                      BatteryIdCase{"Exactly90", 1, 346, 0x11, 0x5A, 90, true},
                      BatteryIdCase{"Exactly110", 1, 426, 0x11, 0xAA, 110, true},
                      BatteryIdCase{"Above110", 1, 427, 0x11, 0xAB, 111, false},
                      BatteryIdCase{"Range3", 3, 1536, 0x36, 0x00, 99, true},
                      BatteryIdCase{"Range8", 8, 4095, 0x8F, 0xFF, 8, false},
                      BatteryIdCase{"LargestProduct", 1, 4095, 0x1F, 0xFF, 1066, false},
                      BatteryIdCase{"Range0", 0, 4095, 0x0F, 0xFF, 0, false},
                      BatteryIdCase{"Range9", 9, 4095, 0x9F, 0xFF, 0, false},
                      BatteryIdCase{"Range15", 15, 4095, 0xFF, 0xFF, 0, false}),
    [](const auto &info) { return std::string(info.param.name); });

Steps batteryIdStart() {
  return {{"6E:w15=FD", 0}, {"6E:w02=F7", 2000}, {"6E:w08=FF", 2000}, {"4F:w02=10", 2000}};
}
Steps failedAttempt() { return {{"6E:r08=00", 2000}, {"6E:w08=FF", 2000}, {"4F:w02=10", 2000}}; }
Steps completedAttempt() { return {{"6E:r08=02", 2000}, {"4F:r07=20", 2000}, {"4F:r06=23", 2000}}; }

Steps batteryIdSteps(unsigned failedAttempts, bool completes) {
  Steps steps = batteryIdStart();
  for (unsigned i = 0; i < failedAttempts; i++) {
    const Steps attempt = failedAttempt();
    steps.insert(steps.end(), attempt.begin(), attempt.end());
  }
  if (completes) {
    const Steps attempt = completedAttempt();
    steps.insert(steps.end(), attempt.begin(), attempt.end());
  }
  return steps;
}

TEST_F(Variant3, BatteryIdCompletesAtTheFirstAttempt) {
  boot();  // the measurement takes 1 ms, done before the first poll
  EXPECT_EQ(ops().GetBatteryId(), 104);
  expectTraffic(batteryIdSteps(0, true));
}

TEST_F(Variant3, BatteryIdCompletesAtALaterAttempt) {
  model::Variant3BoardConfig config = boardConfig();
  // Started at 6 ms, done at 11 ms: after the poll at 8 ms and before the one at 14 ms.
  config.companion.measurementTime = 5 * kMillisecond;
  boot(config);
  EXPECT_EQ(ops().GetBatteryId(), 104);
  expectTraffic(batteryIdSteps(1, true));
}

TEST_F(Variant3, BatteryIdGivesUpAfterTenAttempts) {
  model::Variant3BoardConfig config = boardConfig();
  config.companion.measurementTime.reset();
  boot(config);
  EXPECT_EQ(ops().GetBatteryId(), 0);
  expectTraffic(batteryIdSteps(10, false));
  trace().clear();
  EXPECT_EQ(ops().IsBatteryIdValid(), FALSE);
  EXPECT_EQ(registerTraffic().size(), batteryIdSteps(10, false).size());
}

TEST_F(Variant3, BatteryIdEndsAtAFailedFirstPoll) {
  boot();
  board.pmic->refusePrimaryRegister(0x08);
  EXPECT_EQ(ops().GetBatteryId(), 0);
  // A refused register byte ends the transaction: the read of 0x08 shows as
  // its register byte alone, like the refused write before it.
  EXPECT_EQ(registerTraffic(), (Words{"6E:w15=FD", "6E:w02=F7", "6E:w08=?!", "4F:w02=10", "6E:w08=?!"}));
}

TEST_F(Variant3, BatteryIdCountsAFailedResultReadAsZero) {
  boot();
  board.companion->registers().setResponding(false);
  // Completion is seen in the PMIC, but neither result byte arrives.
  EXPECT_EQ(ops().GetBatteryId(), 0);
  EXPECT_EQ(ops().IsBatteryIdValid(), FALSE);
}

struct TimingCase {
  const char *name;
  std::optional<Nanoseconds> measurementTime;
  Nanoseconds waits;  // of the sequence alone
};
void PrintTo(const TimingCase &c, std::ostream *os) { *os << c.name; }

class Variant3BatteryIdTime : public Variant3, public ::testing::WithParamInterface<TimingCase> {};

// The operation spends its waits plus the time its transactions take on the
// bus; a write's wire time partly overlaps the wait after it.
TEST_P(Variant3BatteryIdTime, IsTheWaitsPlusTheBusTime) {
  const TimingCase &c = GetParam();
  model::Variant3BoardConfig config = boardConfig();
  config.companion.measurementTime = c.measurementTime;
  boot(config);
  const Call call = timed([&] { (VOID) ops().GetBatteryId(); });
  const Nanoseconds total = call.returned - call.began;
  const auto transactions = registerAccesses();
  Nanoseconds bus = 0;
  for (const auto &segment : i2c()) bus += segment.end - segment.start;
  std::printf("GetBatteryId, %s: %.3f ms in all = %.3f ms of waits + %.3f ms; bus time %.3f ms (%zu transactions)\n",
              c.name, total / 1e6, c.waits / 1e6, (total - c.waits) / 1e6, bus / 1e6, transactions.size());
  EXPECT_GE(total, c.waits);
  EXPECT_LE(total, c.waits + bus + transactions.size() * kSetup);
}

INSTANTIATE_TEST_SUITE_P(Attempts, Variant3BatteryIdTime,
                         ::testing::Values(TimingCase{"FirstAttempt", 1 * kMillisecond, 12 * kMillisecond},
                                           TimingCase{"AllAttempts", std::nullopt, 68 * kMillisecond}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Events and status ----

struct StatusCase {
  const char *name;
  std::uint8_t reg;                    // the one register the operation uses
  std::optional<std::uint8_t> preset;  // its byte; nullopt: the register is refused
  bool readOnly;                       // a write leaves the byte as it was
  unsigned (*call)(const PMIC_OPS &);
  unsigned result;
  Steps traffic;
  unsigned waitBeforeUs;  // between the call and the first transaction
  unsigned waitAfterUs;   // between the end of the last transaction and the return
};
void PrintTo(const StatusCase &c, std::ostream *os) { *os << c.name; }

class Variant3Status : public Variant3, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(Variant3Status, ReadsItsRegisterAndWaits) {
  const StatusCase &c = GetParam();
  boot();
  if (c.preset) {
    board.pmic->primary().poke(c.reg, *c.preset);
    if (c.readOnly) {
      board.pmic->primary().define(c.reg, {.readOnly = 0xFF, .writeOneToClear = 0, .onWrite = {}, .onRead = {}});
    }
  } else {
    board.pmic->refusePrimaryRegister(c.reg);
  }
  unsigned result = 0;
  const Call call = timed([&] { result = c.call(ops()); });
  EXPECT_EQ(result, c.result);
  const auto accesses = registerAccesses();
  ASSERT_FALSE(accesses.empty());
  EXPECT_GE(accesses.front().start - call.began, c.waitBeforeUs * kMicrosecond);
  if (accesses.back().read) EXPECT_GE(call.returned - accesses.back().end, c.waitAfterUs * kMicrosecond);
  expectTraffic(c.traffic);
}

// The operations, with their results as unsigned numbers.
unsigned eventsA(const PMIC_OPS &ops) {
  UINT8 events = 0xA5;  // a failed read leaves it
  EXPECT_EQ(ops.GetEventsA(&events), EFI_SUCCESS);
  return events;
}
unsigned eventsAFailing(const PMIC_OPS &ops) {
  UINT8 events = 0xA5;
  EXPECT_EQ(ops.GetEventsA(&events), EFI_DEVICE_ERROR);
  return events;
}
unsigned clearEventsA(const PMIC_OPS &ops) {
  ops.ClearEventsA();
  return 0;
}
unsigned vbus(const PMIC_OPS &ops) { return ops.IsVbusPresent(); }
unsigned stateA(const PMIC_OPS &ops) { return ops.QueryStateA(); }
unsigned takeEvents(const PMIC_OPS &ops) { return ops.TakeEvents(); }

INSTANTIATE_TEST_SUITE_P(
    Operations, Variant3Status,
    ::testing::Values(
        StatusCase{"GetEventsA", 0x22, 0x3C, false, eventsA, 0x3C, {{"6E:r22=3C", 0}}, 0, 0},
        StatusCase{"GetEventsAFailedRead", 0x22, std::nullopt, false, eventsAFailing, 0xA5, {{"6E:w22=?!", 0}}, 0, 0},
        StatusCase{"ClearEventsA", 0x22, 0x0F, false, clearEventsA, 0, {{"6E:w22=FF", 0}}, 500, 0},
        StatusCase{"VbusPresent", 0x1E, 0x01, false, vbus, TRUE, {{"6E:r1E=01", 0}}, 0, 0},
        StatusCase{"VbusAbsent", 0x1E, 0xFE, false, vbus, FALSE, {{"6E:r1E=FE", 0}}, 0, 0},
        StatusCase{"VbusFailedRead", 0x1E, std::nullopt, false, vbus, FALSE, {{"6E:w1E=?!", 0}}, 0, 0},
        StatusCase{"StateBit4Clear", 0x27, 0xEF, false, stateA, TRUE, {{"6E:r27=EF", 0}}, 0, 10},
        StatusCase{"StateBit4Set", 0x27, 0x10, false, stateA, FALSE, {{"6E:r27=10", 0}}, 0, 10},
        StatusCase{"StateFailedRead", 0x27, std::nullopt, false, stateA, TRUE, {{"6E:w27=?!", 0}}, 0, 0},
        // The byte read is returned, not the one written.
        StatusCase{"TakeEvents", 0x27, 0x5A, true, takeEvents, 0x5A, {{"6E:w27=40", 0}, {"6E:r27=5A", 10}}, 0, 10},
        StatusCase{"TakeEventsFailedRead", 0x27, std::nullopt, false, takeEvents, 0,
                   {{"6E:w27=?!", 0}, {"6E:w27=?!", 10}}, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Variant3, ClearEventsAClearsTheEventsOnTheDevice) {
  boot();
  board.pmic->primary().poke(0x22, 0x0F);
  ops().ClearEventsA();
  settle();
  EXPECT_EQ(board.pmic->primary().peek(0x22), 0x00);
}

// ---- The stub slots ----

TEST_F(Variant3, StubSlotsAnswerWithoutTouchingHardware) {
  boot();
  const PMIC_OPS &o = ops();
  UINT8 idA = 0xA5, idB = 0x5A;
  EXPECT_EQ(o.ReadRegister(0x20), 0);
  EXPECT_EQ(o.WriteRegister(0x20, 0xFF), EFI_SUCCESS);
  EXPECT_EQ(o.ReadSecondaryRegister(0x07), 0);
  EXPECT_EQ(o.WriteSecondaryRegister(0x07, 0x01), EFI_SUCCESS);
  EXPECT_EQ(o.PreInit(), EFI_SUCCESS);
  EXPECT_EQ(o.InitGpio(), EFI_SUCCESS);
  EXPECT_EQ(o.InitInterrupts(), EFI_SUCCESS);
  EXPECT_EQ(o.InitMisc(), EFI_SUCCESS);
  EXPECT_EQ(o.ApplyRegisterTable(nullptr, 5), EFI_SUCCESS);
  EXPECT_EQ(o.IsBatteryPresent(), TRUE);
  EXPECT_EQ(o.IsDcInPresent(), TRUE);
  EXPECT_EQ(o.QueryStateB(), TRUE);
  EXPECT_EQ(o.ApplyRevisionFixup(), EFI_SUCCESS);
  EXPECT_EQ(o.Reserved27(), EFI_SUCCESS);
  EXPECT_EQ(o.SetOutputControl(1), EFI_SUCCESS);
  EXPECT_EQ(o.GetBatteryVoltage(), 0);
  EXPECT_EQ(o.GetStatusBits2(), 0);
  EXPECT_EQ(o.GetStatusBits4(), 0);
  EXPECT_EQ(o.GetDeviceId(&idA, &idB), EFI_SUCCESS);
  EXPECT_EQ(idA, 0xA5);
  EXPECT_EQ(idB, 0x5A);
  EXPECT_EQ(o.Reserved34(), EFI_SUCCESS);
  EXPECT_EQ(o.GetGaugeLevel(), 0);
  EXPECT_TRUE(accesses().empty());
}

}  // namespace
