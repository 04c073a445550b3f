#include "model/robustness/progress_watchdog.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace model {

namespace {
// The CPU-time limit's own signal; neither libFuzzer nor the sanitizers
// claim it.
constexpr int kTickSignal = SIGXCPU;

// The watchdog whose ticks count; a tick still queued for one that is gone
// finds another here, or none, and is dropped.
std::atomic<ProgressWatchdog *> current{nullptr};

void say(const char *text) {
  const std::size_t length = std::strlen(text);
  for (std::size_t done = 0; done < length;) {
    const ssize_t n = ::write(STDERR_FILENO, text + done, length - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void installHandler(void (*handler)(int, siginfo_t *, void *)) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (sigaction(kTickSignal, &action, nullptr) != 0) throw std::runtime_error("cannot handle the watchdog's signal");
}

void setTimer(timer_t timer, long seconds) {
  itimerspec period{};
  period.it_value.tv_sec = seconds;
  period.it_interval.tv_sec = seconds;
  timer_settime(timer, 0, &period, nullptr);
}
}  // namespace

ProgressWatchdog::ProgressWatchdog() {
  installHandler(onTick);
  sigevent event{};
  // To this thread: the one whose CPU time is measured and whose operation stalls.
  event.sigev_notify = SIGEV_THREAD_ID;
  event._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
  event.sigev_signo = kTickSignal;
  event.sigev_value.sival_ptr = this;
  if (timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &timer_) != 0)
    throw std::runtime_error("cannot create the watchdog's CPU-time timer");
  current.store(this);
}

ProgressWatchdog::~ProgressWatchdog() {
  ProgressWatchdog *self = this;
  current.compare_exchange_strong(self, nullptr);
  timer_delete(timer_);
}

void ProgressWatchdog::arm(std::string_view operation) {
  armed_.store(false);
  const std::size_t length = std::min(operation.size(), sizeof operation_ - 1);
  std::memcpy(operation_, operation.data(), length);
  operation_[length] = '\0';
  progressAtTick_ = progress_.load(std::memory_order_relaxed);
  current.store(this);
  armed_.store(true);
  setTimer(timer_, kCpuSecondsPerTick);
}

void ProgressWatchdog::disarm() {
  armed_.store(false);
  setTimer(timer_, 0);
}

void ProgressWatchdog::onTick(int, siginfo_t *info, void *) {
  auto *self = static_cast<ProgressWatchdog *>(info->si_value.sival_ptr);
  if (self != current.load() || !self->armed_.load()) return;
  const std::uint64_t progress = self->progress_.load(std::memory_order_relaxed);
  if (progress != self->progressAtTick_) {
    self->progressAtTick_ = progress;
    return;
  }
  // Only async-signal-safe calls from here on.
  say("oracle \"virtual progress\" violated in ");
  say(self->operation_);
  say(": host CPU time went by without virtual time moving at a hardware access or a firmware call\n");
  std::abort();
}

}  // namespace model
