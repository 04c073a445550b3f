// Stops a run whose operation spins on the host without virtual time moving:
// a loop that makes neither a hardware access nor a firmware call is seen by
// no deadline, since only those move the model's clock or look at it. A
// timer on the thread's CPU time ticks every kCpuSecondsPerTick while an
// operation is watched; a tick that finds no progress noted since the tick
// before it reports a violated oracle naming the operation on stderr and
// aborts, as the fuzz entry point does for every violation, so that
// libFuzzer keeps the input and a test or the sweep fails.
#pragma once
#include <atomic>
#include <cstdint>
#include <csignal>
#include <ctime>
#include <string_view>

namespace model {

// A stalled operation is stopped after two to four seconds of its thread's
// CPU time: an operation makes an access or a firmware call every few
// microseconds of host work, even under the sanitizers, so a tick with
// none is a loop that will not end.
inline constexpr long kCpuSecondsPerTick = 2;

class ProgressWatchdog {
 public:
  ProgressWatchdog();
  ~ProgressWatchdog();
  ProgressWatchdog(const ProgressWatchdog &) = delete;
  ProgressWatchdog &operator=(const ProgressWatchdog &) = delete;

  // Watches `operation` until disarm(); arming again renames and restarts it.
  void arm(std::string_view operation);
  void disarm();
  // Called where virtual time is looked at: a moved clock is progress.
  void observe(std::uint64_t now) {
    if (now == lastTime_) return;
    lastTime_ = now;
    progress_.fetch_add(1, std::memory_order_relaxed);
  }

 private:
  static void onTick(int, siginfo_t *info, void *);

  timer_t timer_{};
  std::uint64_t lastTime_ = 0;
  std::atomic<std::uint64_t> progress_{0};
  std::uint64_t progressAtTick_ = 0;
  std::atomic<bool> armed_{false};
  char operation_[64] = {};  // read by the signal handler: no allocation there
};

}  // namespace model
