#include "model/devices/pm_timer.h"

#include <cstdio>
#include <cstdlib>

namespace model {

std::uint32_t pmTimerCount(Nanoseconds t, std::uint32_t start) {
  // 3.579545 MHz = 3579545 / 10^9 ticks per nanosecond; 128-bit to stay exact.
  const unsigned __int128 ticks = static_cast<unsigned __int128>(t) * 3'579'545u / 1'000'000'000u + start;
  return static_cast<std::uint32_t>(ticks & kPmTimerMask);
}

std::uint32_t PmTimer::read(std::uint64_t offset, unsigned width) {
  std::uint32_t count = 0;
  if (stoppedAt_) {
    count = *stoppedAt_;
  } else if (!scripted_) {
    count = pmTimerCount(clock_.now(), start_);
  } else {
    if (script_.empty()) {
      std::fprintf(stderr, "platform model: the scripted PM timer readings ran out\n");
      std::abort();
    }
    count = script_.front();
    script_.pop_front();
  }
  return (count >> (offset * 8)) & widthMask(width);
}

}  // namespace model
