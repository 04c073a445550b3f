#include <gtest/gtest.h>

#include "soc/micro_delay.h"
#include "tests/support/hardware_fixture.h"

namespace {

using model::Nanoseconds;
using testing_support::HardwareTest;

constexpr std::uint64_t kTimerHz = 3'579'545;
constexpr std::uint64_t kWrap = std::uint64_t{1} << 24;

// The first virtual time at which the timer has counted `ticks` ticks.
constexpr Nanoseconds timeOfTick(std::uint64_t ticks) { return (ticks * 1'000'000'000 + kTimerHz - 1) / kTimerHz; }

class MicroDelayOnTheTimer : public HardwareTest {};

// Requested time and where in the 24-bit count the delay begins.
struct RealCase {
  UINTN microseconds;
  Nanoseconds startAt;
  Nanoseconds portCost;
};

TEST_F(MicroDelayOnTheTimer, WaitsAtLeastTheRequestAndAtMostOneTickAndOneReadMore) {
  const RealCase cases[] = {
      {0, 1'000, 1'000},
      {1, 1'000, 1'000},
      {2, 5'000, 1'000},
      {10, 0, 1'000},
      {10, timeOfTick(kWrap) - 4'000, 1'000},  // crosses 0xFFFFFF -> 0
      {10, timeOfTick(kWrap) - 1, 1'000},      // starts on the last count before the wrap
      {1'000, timeOfTick(kWrap) - 500'000, 1'000},
      {10'000'000, 3'000, 100'000},                    // two wraps and a part
      {15'000'000, timeOfTick(kWrap) - 50'000, 100'000},  // three wraps, starting just before one
  };
  for (const auto &c : cases) {
    model::Scenario s;
    s.machine.costs.port = c.portCost;
    start(s);
    platform().clock().advance(c.startAt - std::min(now(), c.startAt));
    const Nanoseconds begin = now();
    MicroDelay(c.microseconds);
    const Nanoseconds elapsed = now() - begin;
    const auto reads = accesses();
    ASSERT_FALSE(reads.empty());
    const Nanoseconds lastRead = trace().records().back().time;
    const std::uint64_t ticks = c.microseconds * 358 / 100;
    SCOPED_TRACE(testing::Message() << c.microseconds << " us from " << begin);
    EXPECT_GE(elapsed, c.microseconds * 1'000);
    // The count reaches Start + Ticks + 1 within (Ticks + 1) tick times of the
    // first reading; the reading that sees it follows within one port access.
    EXPECT_LE(lastRead - begin, timeOfTick(ticks + 1) + c.portCost);
    for (const auto &a : reads) EXPECT_EQ(a.address, 0x408u);
  }
}

class MicroDelayScripted : public HardwareTest {};

// The readings, then the last of them a hundred times more: a timer that stops.
std::deque<std::uint32_t> stoppedAfter(std::deque<std::uint32_t> readings) {
  readings.insert(readings.end(), 100, readings.back());
  return readings;
}

struct ScriptedCase {
  const char *what;
  UINTN microseconds;
  std::deque<std::uint32_t> readings;  // the first is Start
  std::size_t readsTaken;
};

TEST_F(MicroDelayScripted, EdgeCasesReadExactlyAsManyTimesAsTheyMust) {
  const ScriptedCase cases[] = {
      {"zero waits for one tick", 0, {100, 100, 101, 102}, 3},
      {"10 us is 36 ticks", 10, {100, 120, 135, 136, 137}, 4},
      {"upper bits of the port are ignored", 10, {0xFF000100, 0xFF000123, 0xFF000124, 0}, 3},
      {"Start 0xFFFFFF, 0 us: one wrap then done at once", 0, {0xFFFFFF, 0x000005, 0x000006}, 2},
      {"an equal reading counts as the wrap", 10, {0xFFFFF0, 0xFFFFF0, 0xFFFFF1}, 2},
      {"wrap first, then the target 0x14", 10, {0xFFFFF0, 0xFFFFF8, 0x000002, 0x000010, 0x000014, 0x15}, 5},
      {"a wrap past the target ends the wait", 10, {0x100, 0x110, 0x005, 0x006}, 3},
      {"two wraps before the target", 10'000'000,
       {0, 0x800000, 0x000010, 0x800000, 0x000020, 0x2243C0, 0x2243C1, 0x2243C2}, 7},
      // A port reading all ones is no count: neither time passing nor a wrap.
      {"all ones is skipped, not a wrap", 10, {100, 0xFFFFFFFF, 0xFFFFFFFF, 120, 135, 136, 137}, 6},
      {"all ones as Start is skipped", 0, {0xFFFFFFFF, 100, 101, 102}, 3},
      // A count that stops ends the wait after 10 + 32 readings without progress.
      {"a stopped timer ends the wait", 10, std::deque<std::uint32_t>(100, 0x123), 1 + 42},
      {"a timer stopped after moving", 10, stoppedAfter({100, 101, 102, 103}), 4 + 42},
      {"a port that reads all ones ends the wait", 10, std::deque<std::uint32_t>(100, 0xFFFFFFFF), 42},
      // Waiting for the wrap: all ones is no wrap, and 42 of them end the wait.
      {"all ones while waiting for the wrap ends the wait", 10, stoppedAfter({0xFFFFF0, 0xFFFFFFFF}), 1 + 42},
  };
  for (const auto &c : cases) {
    start();
    machine().pmTimer().script(c.readings);
    MicroDelay(c.microseconds);
    EXPECT_EQ(c.readings.size() - machine().pmTimer().scriptLeft(), c.readsTaken) << c.what;
  }
}

// The stopwatch adds up the ticks between readings, across the wrap from
// 0xFFFFFF to 0, skips readings of all ones and stands still on a stopped timer.
TEST_F(MicroDelayScripted, StopwatchCountsTicksAcrossWrapsAndSkipsAllOnes) {
  start();
  machine().pmTimer().script({0xFFFF00, 0xFFFFFF, 0x000165, 0xFFFFFFFF, 0x000165, 0x0004D1});
  TIMER_STOPWATCH watch;
  StartStopwatch(&watch);
  EXPECT_EQ(StopwatchElapsedMicroseconds(&watch), 0xFFu * 100 / 358);
  EXPECT_EQ(StopwatchElapsedMicroseconds(&watch), 0x265u * 100 / 358);  // 0x100 + 0x165 ticks after the wrap
  EXPECT_EQ(StopwatchElapsedMicroseconds(&watch), 0x265u * 100 / 358);  // all ones: no time
  EXPECT_EQ(StopwatchElapsedMicroseconds(&watch), 0x265u * 100 / 358);  // stopped: no time
  EXPECT_EQ(StopwatchElapsedMicroseconds(&watch), (0x265u + 0x36Cu) * 100 / 358);
  EXPECT_EQ(machine().pmTimer().scriptLeft(), 0u);
}

}  // namespace
