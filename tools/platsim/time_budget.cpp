/*
 * Splits a call's time into disjoint shares by precedence: wire first, then semaphore, then
 * delays, and polling as what remains. Each set of intervals is first clipped and merged, because
 * the lengths and overlaps are right only for sorted sets without overlap.
 */
#include "tools/platsim/time_budget.h"

#include <algorithm>

namespace platsim {

namespace {

// Sorted, non-overlapping intervals covering the same time within `window`.
std::vector<Interval> merged(std::vector<Interval> intervals, Interval window) {
  // An interval wholly outside the window comes out with its end at or before its begin, and the
  // loop below drops it.
  for (auto &i : intervals) i = {std::max(i.begin, window.begin), std::min(i.end, window.end)};
  // Mostly gathered in order already (a long call has hundreds of thousands).
  const auto byBegin = [](const Interval &a, const Interval &b) { return a.begin < b.begin; };
  if (!std::is_sorted(intervals.begin(), intervals.end(), byBegin)) std::sort(intervals.begin(), intervals.end(), byBegin);
  // Joined in place: the set written so far never runs ahead of the one read.
  std::size_t kept = 0;
  for (const auto &i : intervals) {
    if (i.end <= i.begin) continue;
    // Intervals that merely touch are joined too; the max keeps a long interval from being
    // shortened by one nested inside it.
    if (kept > 0 && i.begin <= intervals[kept - 1].end) intervals[kept - 1].end = std::max(intervals[kept - 1].end, i.end);
    else intervals[kept++] = i;
  }
  intervals.resize(kept);
  return intervals;
}

model::Nanoseconds length(const std::vector<Interval> &set) {
  model::Nanoseconds sum = 0;
  for (const auto &i : set) sum += i.end - i.begin;
  return sum;
}

// The time two merged sets share, in one pass over both.
model::Nanoseconds shared(const std::vector<Interval> &a, const std::vector<Interval> &b) {
  model::Nanoseconds sum = 0;
  for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    const model::Nanoseconds from = std::max(a[i].begin, b[j].begin), to = std::min(a[i].end, b[j].end);
    if (to > from) sum += to - from;
    // The interval that ends first can't overlap anything further on in the other set, so it is
    // the one to leave.
    if (a[i].end < b[j].end) i++;
    else j++;
  }
  return sum;
}

std::vector<Interval> unionOf(const std::vector<Interval> &a, const std::vector<Interval> &b, Interval window) {
  std::vector<Interval> both(a);
  both.insert(both.end(), b.begin(), b.end());
  return merged(std::move(both), window);
}

}  // namespace

TimeSplit splitCall(const std::string &name, Interval window, std::vector<Interval> wire,
                    std::vector<Interval> semaphore, std::vector<Interval> delays) {
  const auto onWire = merged(std::move(wire), window);
  const auto waitingForBus = merged(std::move(semaphore), window);
  const auto delayed = merged(std::move(delays), window);
  TimeSplit line{name, window.end - window.begin};
  line.wire = length(onWire);
  line.semaphore = length(waitingForBus) - shared(waitingForBus, onWire);
  // Subtracting the overlaps with wire and semaphore separately would count time in both twice,
  // hence the union. In a window of 0 to 100 with wire 10 to 40, semaphore 0 to 20 and delay 30 to
  // 60, wire gets 30, semaphore 10, waits 20 and polling 40.
  line.waits = length(delayed) - shared(delayed, unionOf(onWire, waitingForBus, window));
  line.polling = line.total - line.wire - line.semaphore - line.waits;
  return line;
}

TimeSplit budgetTotal(const std::vector<TimeSplit> &lines) {
  TimeSplit total{"total"};
  for (const auto &l : lines) {
    total.total += l.total;
    total.waits += l.waits;
    total.wire += l.wire;
    total.semaphore += l.semaphore;
    total.polling += l.polling;
  }
  return total;
}

}  // namespace platsim
