#include "fuzz/judged_run.h"

#include <fmt/format.h>

#include "fuzz/trace_log.h"
#include "model/robustness/checked_run.h"

namespace fuzz {

namespace {
RunFigures figures;
}

const RunFigures &lastRunFigures() { return figures; }

std::optional<Finding> judgedRun(model::Platform &platform, std::span<const std::uint8_t> hobList,
                                 const std::vector<model::PmicCallsEntry> &calls, std::ostream *log,
                                 model::Nanoseconds timeBudget) {
  platform.trace().setLimit(kTraceLimit);
  model::FaultPlan plan = model::FaultPlan::none();
  model::FaultInjector injector(platform, plan);
  const model::Nanoseconds begin = platform.clock().now();
  figures = {};
  const auto run = model::runChecked(platform, injector, hobList, calls,
                                     [&](const std::string &op, std::span<const model::TraceRecord> records) {
                                       figures.records += records.size() + platform.trace().dropped();
                                       if (log) logOperation(*log, op, records);
                                     },
                                     timeBudget);
  figures.virtualTime = platform.clock().now() - begin;
  if (log) {
    *log << fmt::format("boot status {:#x}\n", run.bootStatus);
    for (const auto &time : run.times)
      *log << fmt::format("{}: {:.3f} ms\n", time.name, static_cast<double>(time.duration) / 1e6);
    if (run.reset) *log << "the run ended at the platform reset the driver requested\n";
    if (run.skipped) *log << fmt::format("{} call(s) not made: the run's time budget was spent\n", run.skipped);
  }
  if (run.violation) return Finding{*run.violation, run.violatedIn};
  return std::nullopt;
}

}  // namespace fuzz
