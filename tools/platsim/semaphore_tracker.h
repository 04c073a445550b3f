// The driver's use of the PMIC bus semaphore, read from its sideband
// messages to the power unit's semaphore register: requested at the write of
// the request bit, granted at the first read that shows the owned bit,
// released at the write that clears it, withdrawn when the request bit is
// written as 0 before any grant (the driver's wait ran out).
#pragma once
#include <optional>
#include <vector>

#include "model/core/trace.h"
#include "tools/platsim/time_budget.h"
#include "tools/platsim/traffic_line.h"

namespace platsim {

struct SemaphorePeriod {
  enum class State { Requested, Owned } state;
  Interval span;
  bool open = false;  // still requested or owned when the run ended
  bool withdrawn = false;
};

class SemaphoreTracker {
 public:
  struct Seen {
    bool semaphore = false;  // the message went to the semaphore register
    // A grant, a withdrawal or a release it made: its line runs from `since`
    // to the message. Kept small: a message is seen at every sideband access.
    struct Step {
      model::Nanoseconds since;
      SemaphoreStep step;
    };
    std::optional<Step> step;
  };
  Seen onMessage(model::Nanoseconds at, const model::SidebandMessage &message);
  // The reads that checked the semaphore since its last line, as a line of their own (at the end of a call).
  std::optional<TrafficLine> takeChecks(model::Nanoseconds at);
  // A request not yet granted or withdrawn: since when.
  [[nodiscard]] std::optional<model::Nanoseconds> requestedSince() const { return requested_; }
  // Every period of the run, the open ones up to `now`.
  [[nodiscard]] std::vector<SemaphorePeriod> periods(model::Nanoseconds now) const;

 private:
  std::optional<model::Nanoseconds> requested_, owned_;
  std::size_t polls_ = 0, reads_ = 0;
  std::vector<SemaphorePeriod> periods_;
};

}  // namespace platsim
