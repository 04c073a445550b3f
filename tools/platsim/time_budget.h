// Where the virtual time of each operation went. The split is a partition of
// the time from the call to its return:
//   wire       an I2C bus was shifting bits (START to STOP, holds between
//              bytes not counted), whatever the processor did meanwhile;
//   semaphore  the driver waited for the PMIC bus semaphore (from its request
//              to the grant or the withdrawal) while no bus moved;
//   waits      the processor was in MicroDelay (a run of PM timer reads)
//              outside both;
//   polling    the rest: status polls, register programming, sideband
//              messages and firmware calls.
#pragma once
#include <string>
#include <vector>

#include "model/core/clock.h"

namespace platsim {

struct TimeSplit {
  std::string name;
  model::Nanoseconds total = 0;
  model::Nanoseconds waits = 0;
  model::Nanoseconds wire = 0;
  model::Nanoseconds semaphore = 0;
  model::Nanoseconds polling = 0;
};

struct Interval {
  model::Nanoseconds begin;
  model::Nanoseconds end;
};

// The split of one call's window from the intervals of its wire phases, its
// semaphore waits and its MicroDelay loops (in any order, overlapping or not).
TimeSplit splitCall(const std::string &name, Interval window, std::vector<Interval> wire,
                    std::vector<Interval> semaphore, std::vector<Interval> delays);
TimeSplit budgetTotal(const std::vector<TimeSplit> &lines);

}  // namespace platsim
