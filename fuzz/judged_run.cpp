/*
 * Boots the driver and makes the calls through model::runChecked, whose callback adds up the cost
 * of each reported operation, notes whether dropped trace records could matter, and logs. A
 * violation comes back as a Finding. The figures sit in one file-wide object that each run resets,
 * so read them before the next run starts.
 */
#include "fuzz/judged_run.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "fuzz/trace_log.h"
#include "model/robustness/checked_run.h"

namespace fuzz {

namespace {
RunFigures figures;

bool madeAccess(std::span<const model::TraceRecord> records) {
  return std::any_of(records.begin(), records.end(),
                     [](const model::TraceRecord &r) { return std::holds_alternative<model::PrimitiveAccess>(r.event); });
}
}  // namespace

const RunFigures &lastRunFigures() { return figures; }

JudgedRun judgedRun(model::Platform &platform, std::span<const std::uint8_t> hobList,
                    const std::vector<model::PmicCallsEntry> &calls, std::ostream *log, model::Nanoseconds timeBudget,
                    std::size_t traceLimit) {
  platform.trace().setLimit(traceLimit);
  model::FaultPlan plan = model::FaultPlan::none();
  model::FaultInjector injector(platform, plan);
  const model::Nanoseconds begin = platform.clock().now();
  figures = {};
  JudgedRun judged;
  bool bootSeen = false;  // the first operation reported is the boot
  // Starting value, so callsHostTime is still defined if no operation is reported.
  std::chrono::steady_clock::time_point booted = std::chrono::steady_clock::now();
  const auto run = model::runChecked(
      platform, injector, hobList, calls,
      [&](const std::string &op, std::span<const model::TraceRecord> records) {
        // Records holds just what was kept: 256 kept and 44 dropped count as 300.
        const std::uint64_t dropped = platform.trace().dropped();
        figures.records += records.size() + dropped;
        const bool boot = !std::exchange(bootSeen, true);
        // One kept access already settles the question for a call, so further drops there change
        // nothing. Once cleared, the flag stays false for the run.
        if (dropped != 0 && (boot || !madeAccess(records))) judged.traceSufficed = false;
        // Taken before the boot is logged, so with a log callsHostTime includes that writing.
        if (boot) booted = std::chrono::steady_clock::now();
        if (log) logOperation(*log, op, records);
      },
      timeBudget);
  figures.virtualTime = platform.clock().now() - begin;
  figures.callsHostTime = std::chrono::steady_clock::now() - booted;
  if (log) {
    *log << fmt::format("boot status {:#x}\n", run.bootStatus);
    // Durations are in nanoseconds: 2,500,000 prints as 2.500 ms.
    for (const auto &time : run.times)
      *log << fmt::format("{}: {:.3f} ms\n", time.name, static_cast<double>(time.duration) / 1e6);
    if (run.reset) *log << "the run ended at the platform reset the driver requested\n";
    if (run.skipped) *log << fmt::format("{} call(s) not made: the run's time budget was spent\n", run.skipped);
  }
  if (run.violation) judged.finding = Finding{*run.violation, run.violatedIn};
  return judged;
}

}  // namespace fuzz
