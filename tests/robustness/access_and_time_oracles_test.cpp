// The unmapped-access oracle counts where the access happens, past whatever
// the trace keeps; the virtual-time bound holds at firmware calls too, and a
// run whose firmware calls never let virtual time pass is stopped, as is one
// that spins on the host without any call or access at all.
#include <gtest/gtest.h>

#include <ctime>

#include "model/robustness/call_watch.h"
#include "model/robustness/oracles.h"
#include "soc/hardware_access.h"

namespace {

constexpr std::uint64_t kNoDevice = 0xDEAD0000;  // no window of the platform covers it
constexpr std::uint16_t kPmTimerPort = 0x408;

TEST(UnmappedAccessOracle, SeesAnAccessLongAfterTheTraceStoppedKeepingRecords) {
  model::Platform platform;
  platform.boot();
  platform.machine().addressMap().clearUnmapped();
  platform.trace().clear();
  platform.trace().setLimit(10);
  for (int i = 0; i < 50; i++) (void)ReadPort32(kPmTimerPort);
  EXPECT_FALSE(model::checkOperation(platform, 0, model::kOperationBound, {}));
  (void)ReadMmio32(kNoDevice);
  ASSERT_TRUE(model::unmappedAccesses(platform.trace()).empty()) << "the trace kept the access after all";
  const auto violation = model::checkOperation(platform, 0, model::kOperationBound, {});
  ASSERT_TRUE(violation);
  EXPECT_EQ(violation->oracle, "unmapped access");
  EXPECT_NE(violation->detail.find("0xdead0000"), std::string::npos) << violation->detail;
}

struct WatchedPlatform {
  WatchedPlatform() : plan(model::FaultPlan::none()), injector(platform, plan), watch(platform, injector) {
    platform.boot();
  }
  // A firmware call that costs no virtual time.
  void locate() {
    static const EFI_GUID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    VOID *interface = nullptr;
    (void)platform.firmware().systemTable()->BootServices->LocateProtocol(&unknown, nullptr, &interface);
  }
  model::Platform platform;
  model::FaultPlan plan;
  model::FaultInjector injector;
  model::CallWatch watch;
};

TEST(CallWatch, StopsAnOperationPastItsDeadlineAtAFirmwareCall) {
  WatchedPlatform w;
  w.injector.setDeadline("test", w.platform.clock().now() + 1000, 0);
  EXPECT_NO_THROW(w.locate());
  w.platform.clock().advance(2000);
  EXPECT_THROW(w.locate(), model::DeadlineExceeded);
  w.injector.clearDeadline();
  EXPECT_NO_THROW(w.locate());
}

TEST(CallWatch, StopsALoopOfFirmwareCallsInWhichNoVirtualTimePasses) {
  WatchedPlatform w;
  w.platform.trace().setLimit(0);
  w.platform.clock().advance(1);  // past the boot's calls
  std::uint64_t calls = 0;
  EXPECT_THROW(
      for (; calls <= 2 * model::kCallsWithoutProgress; calls++) w.locate(), model::DeadlineExceeded);
  EXPECT_EQ(calls, model::kCallsWithoutProgress + 1);
  // Time passing between calls is progress.
  for (int i = 0; i < 10; i++) {
    w.platform.clock().advance(1);
    EXPECT_NO_THROW(w.locate());
  }
}

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Spins on the host, without an access or a firmware call, for `seconds` of
// this thread's CPU time.
void spin(double seconds) {
  for (const double end = threadCpuSeconds() + seconds; threadCpuSeconds() < end;) {
  }
}

// The timer lives in the process that spins, so each watched platform is
// built inside the death test's child.
TEST(ProgressWatchdog, StopsAnOperationThatSpinsWithoutCallOrAccessAndNamesIt) {
  EXPECT_DEATH(
      {
        WatchedPlatform w;
        w.injector.setDeadline("SpinningOperation", w.platform.clock().now() + model::kOperationBound, 0);
        spin(4.0 * model::kCpuSecondsPerTick);
      },
      "oracle \"virtual progress\" violated in SpinningOperation");
}

TEST(ProgressWatchdog, LetsWorkGoOnWhileVirtualTimeMovesAndWatchesNothingOnceCleared) {
  EXPECT_EXIT(
      {
        WatchedPlatform w;
        w.injector.setDeadline("BusyOperation", w.platform.clock().now() + model::kOperationBound, 0);
        // Host work for two and a half ticks, with a firmware call in which
        // virtual time has moved every few milliseconds of it.
        for (int i = 0; i < 500; i++) {
          spin(0.005 * model::kCpuSecondsPerTick);
          w.platform.clock().advance(1);
          w.locate();
        }
        w.injector.clearDeadline();
        spin(2.5 * model::kCpuSecondsPerTick);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
