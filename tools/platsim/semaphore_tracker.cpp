/*
 * Follows the semaphore register as a small state machine whose state is two optional start times,
 * requested_ and owned_. Messages must come in time order, because each transition closes a period
 * that runs from the stored time to the present message. Reads are counted in between and handed
 * out with the next step line, or by takeChecks when no step came.
 */
#include "tools/platsim/semaphore_tracker.h"

#include <utility>

#include "model/devices/power_unit.h"

namespace platsim {

SemaphoreTracker::Seen SemaphoreTracker::onMessage(model::Nanoseconds at, const model::SidebandMessage &m) {
  using model::PowerUnit;
  if (m.reg != PowerUnit::kRegPmicBusSemaphore) return {};
  const bool ownedBit = (m.value & PowerUnit::kSemaphoreOwned) != 0;
  const bool requestBit = (m.value & PowerUnit::kSemaphoreRequest) != 0;
  auto step = [&](model::Nanoseconds since, SemaphoreStep s) {
    s.reads = std::exchange(reads_, 0);
    return Seen{true, Seen::Step{since, s}};
  };
  if (m.write && requestBit && !requested_ && !owned_) {
    requested_ = at;
    polls_ = 0;
    return {true, {}};
  }
  if (!m.write && requested_) polls_++;
  // Reads outside a request count as checks, also while the semaphore is owned; the read that
  // reveals a grant does not.
  if (!m.write && !requested_ && !(ownedBit && !owned_)) reads_++;
  // Requested at 100 and read at 150 and 200, with the owned bit only in the second: the line
  // starts at 100 with 2 polls, the granting read included, and a Requested period from 100 to 200
  // is stored.
  if (!m.write && ownedBit && !owned_) {
    const model::Nanoseconds since = requested_.value_or(at);
    if (requested_) periods_.push_back({SemaphorePeriod::State::Requested, {*requested_, at}});
    requested_.reset();
    owned_ = at;
    return step(since, {SemaphoreStep::What::Granted, polls_});
  }
  if (m.write && !ownedBit && owned_) {
    periods_.push_back({SemaphorePeriod::State::Owned, {*owned_, at}});
    const model::Nanoseconds since = *owned_;
    owned_.reset();
    return step(at, {SemaphoreStep::What::Released, 0, 0, at - since});
  }
  if (m.write && !requestBit && requested_ && !owned_) {
    periods_.push_back({SemaphorePeriod::State::Requested, {*requested_, at}, false, true});
    const model::Nanoseconds since = *requested_;
    requested_.reset();
    return step(since, {SemaphoreStep::What::Withdrawn, polls_});
  }
  return {true, {}};
}

std::optional<TrafficLine> SemaphoreTracker::takeChecks(model::Nanoseconds at) {
  if (reads_ == 0) return std::nullopt;
  return TrafficLine{at, at, TrafficKind::Semaphore, SemaphoreStep{SemaphoreStep::What::Checked, 0, std::exchange(reads_, 0)}};
}

std::vector<SemaphorePeriod> SemaphoreTracker::periods(model::Nanoseconds now) const {
  std::vector<SemaphorePeriod> out = periods_;
  if (owned_) out.push_back({SemaphorePeriod::State::Owned, {*owned_, now}, true});
  if (requested_) out.push_back({SemaphorePeriod::State::Requested, {*requested_, now}, true});
  return out;
}

}  // namespace platsim
