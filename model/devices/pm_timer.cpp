#include "model/devices/pm_timer.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace model {

std::uint32_t pmTimerCount(Nanoseconds t, std::uint32_t start) {
  // 3.579545 MHz = 3579545 / 10^9 ticks per nanosecond. The product fits in
  // 64 bits for the first 85 minutes of virtual time; beyond, 128 bits keep it
  // exact. (A 128-bit division is a library call, at every timer read.) Only
  // the low 24 bits are kept, so the sum may wrap in 64 bits.
  constexpr std::uint64_t kTicksPerSecond = 3'579'545;
  constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;
  std::uint64_t ticks = 0;
  if (t <= std::numeric_limits<std::uint64_t>::max() / kTicksPerSecond)
    ticks = t * kTicksPerSecond / kNanosecondsPerSecond;
  else
    ticks = static_cast<std::uint64_t>(static_cast<unsigned __int128>(t) * kTicksPerSecond / kNanosecondsPerSecond);
  return static_cast<std::uint32_t>((ticks + start) & kPmTimerMask);
}

std::uint32_t PmTimer::read(std::uint64_t offset, unsigned width) {
  const std::uint32_t count = running() ? pmTimerCount(clock_.now(), start_) : otherCount();
  return (count >> (offset * 8)) & widthMask(width);
}

std::uint32_t PmTimer::otherCount() {
  if (breaksAt_ && clock_.now() >= *breaksAt_)
    return breaksTo_ == PmTimerBreak::AllOnes ? 0xFFFFFFFF : pmTimerCount(*breaksAt_, start_);
  if (stoppedAt_) return *stoppedAt_;
  if (!scripted_) return pmTimerCount(clock_.now(), start_);
  if (script_.empty()) {
    std::fprintf(stderr, "platform model: the scripted PM timer readings ran out\n");
    std::abort();
  }
  const std::uint32_t count = script_.front();
  script_.pop_front();
  return count;
}

}  // namespace model
