#include "tools/platsim/time_budget.h"

#include <algorithm>

#include "soc/soc_registers.h"

namespace platsim {

namespace {

// Sorted, non-overlapping intervals covering the same time.
std::vector<Interval> merged(std::vector<Interval> intervals) {
  std::sort(intervals.begin(), intervals.end(), [](const Interval &a, const Interval &b) { return a.begin < b.begin; });
  std::vector<Interval> out;
  for (const auto &i : intervals) {
    if (i.end <= i.begin) continue;
    if (!out.empty() && i.begin <= out.back().end) out.back().end = std::max(out.back().end, i.end);
    else out.push_back(i);
  }
  return out;
}

model::Nanoseconds overlap(const Interval &a, const Interval &b) {
  const model::Nanoseconds from = std::max(a.begin, b.begin), to = std::min(a.end, b.end);
  return to > from ? to - from : 0;
}

model::Nanoseconds measureWithin(const std::vector<Interval> &set, const Interval &window) {
  model::Nanoseconds sum = 0;
  for (const auto &i : set) sum += overlap(i, window);
  return sum;
}

}  // namespace

std::vector<Interval> delayLoops(model::Platform &platform) {
  std::vector<Interval> out;
  bool inRun = false;
  model::Nanoseconds runStart = 0;
  for (const auto &r : platform.trace().records()) {
    const auto *a = std::get_if<model::PrimitiveAccess>(&r.event);
    if (!a) continue;
    const bool timerRead = a->kind == model::AccessKind::PortIn && a->address == ACPI_PM_TIMER_PORT;
    if (timerRead && !inRun) runStart = r.time;
    if (!timerRead && inRun) out.push_back({runStart, r.time});
    inRun = timerRead;
  }
  if (inRun) out.push_back({runStart, platform.clock().now()});
  return out;
}

std::vector<TimeSplit> timeBudget(model::Platform &platform, const Session &session,
                                  const std::vector<BusTimeline> &buses) {
  std::vector<Interval> wire;
  for (const auto &bus : buses)
    for (const auto &phase : bus.phases) wire.push_back({phase.begin, phase.end});
  wire = merged(std::move(wire));
  const std::vector<Interval> delays = merged(delayLoops(platform));

  std::vector<TimeSplit> lines;
  for (const auto &op : session.operations) {
    if (!op.available) continue;  // never called: it took no time
    const Interval window{op.begin, op.end};
    TimeSplit line{op.name, op.end - op.begin};
    line.wire = measureWithin(wire, window);
    model::Nanoseconds delayed = measureWithin(delays, window), delayedOnWire = 0;
    for (const auto &d : delays) {
      const Interval clipped{std::max(d.begin, window.begin), std::min(d.end, window.end)};
      if (clipped.end > clipped.begin) delayedOnWire += measureWithin(wire, clipped);
    }
    line.waits = delayed - delayedOnWire;
    line.polling = line.total - line.wire - line.waits;
    lines.push_back(line);
  }
  return lines;
}

TimeSplit budgetTotal(const std::vector<TimeSplit> &lines) {
  TimeSplit total{"total"};
  for (const auto &l : lines) {
    total.total += l.total;
    total.waits += l.waits;
    total.wire += l.wire;
    total.polling += l.polling;
  }
  return total;
}

}  // namespace platsim
