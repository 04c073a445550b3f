// Where the virtual time of each operation went. The split is a partition of
// the time from the call to its return:
//   wire     an I2C bus was shifting bits (START to STOP, holds between bytes
//            not counted), whatever the processor did meanwhile;
//   waits    the processor was in MicroDelay (a run of PM timer reads) while
//            no bus moved;
//   polling  the rest: status polls, register programming, sideband
//            messages and firmware calls.
#pragma once
#include <string>
#include <vector>

#include "tools/platsim/bus_timeline.h"
#include "tools/platsim/session.h"

namespace platsim {

struct TimeSplit {
  std::string name;
  model::Nanoseconds total = 0;
  model::Nanoseconds waits = 0;
  model::Nanoseconds wire = 0;
  model::Nanoseconds polling = 0;
};

struct Interval {
  model::Nanoseconds begin;
  model::Nanoseconds end;
};

// The MicroDelay loops of the whole run: runs of consecutive PM timer reads
// among the primitive accesses, each lasting until the access after it (the
// driver's own code takes no virtual time).
std::vector<Interval> delayLoops(model::Platform &platform);

// One line per operation; the totals are their sums.
std::vector<TimeSplit> timeBudget(model::Platform &platform, const Session &session,
                                  const std::vector<BusTimeline> &buses);
TimeSplit budgetTotal(const std::vector<TimeSplit> &lines);

}  // namespace platsim
