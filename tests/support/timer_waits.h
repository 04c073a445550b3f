// The driver's explicit waits as the trace shows them: a MicroDelay is a run
// of back-to-back reads of the PM timer port with no other access between.
#pragma once
#include <vector>

#include "model/core/trace.h"

namespace testing_support {

struct TimerWait {
  model::Nanoseconds start;  // the first timer read
  model::Nanoseconds end;    // the last timer read
};

// Every run of timer reads that spans at least `minimum`, in order.
inline std::vector<TimerWait> timerWaits(const model::Trace &trace, model::Nanoseconds minimum) {
  constexpr std::uint64_t kPmTimerPort = 0x408;
  std::vector<TimerWait> out;
  std::optional<TimerWait> run;
  auto close = [&] {
    if (run && run->end - run->start >= minimum) out.push_back(*run);
    run.reset();
  };
  for (const auto &record : trace.records()) {
    const auto *access = std::get_if<model::PrimitiveAccess>(&record.event);
    if (access == nullptr) continue;
    if (access->kind == model::AccessKind::PortIn && access->address == kPmTimerPort) {
      if (!run) run = TimerWait{record.time, record.time};
      run->end = record.time;
    } else {
      close();
    }
  }
  close();
  return out;
}

}  // namespace testing_support
