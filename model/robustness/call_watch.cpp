/*
 * Hooks the platform's firmware calls for its own lifetime and stops a run whose calls no longer
 * move the clock.
 */
#include "model/robustness/call_watch.h"

#include <fmt/format.h>

namespace model {

CallWatch::CallWatch(Platform &platform, FaultInjector &injector)
    : platform_(platform), injector_(injector), lastTime_(platform.clock().now()) {
  platform_.firmware().setCallHook([this] { onCall(); });
}

CallWatch::~CallWatch() { platform_.firmware().setCallHook({}); }

void CallWatch::onCall() {
  injector_.checkDeadline();
  const Nanoseconds now = platform_.clock().now();
  if (now != lastTime_) {
    lastTime_ = now;
    // The call that sees a new time goes uncounted, so counting starts with the next.
    calls_ = 0;
    return;
  }
  if (++calls_ > kCallsWithoutProgress)
    throw DeadlineExceeded(fmt::format("{} firmware calls at {} ns without virtual time passing", calls_, now));
}

}  // namespace model
