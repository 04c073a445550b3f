// The tail every harness body shares: the driver booted on the platform the
// input built, the calls run, every operation judged by the oracles, and
// with a log what the driver did and how long each operation took.
#pragma once
#include <chrono>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "fuzz/harness.h"
#include "model/robustness/checked_run.h"
#include "model/scenario/scenario_pmic_calls.h"

namespace fuzz {

// What the last judged run cost: its virtual time from the boot on, the
// trace records it made (one per primitive access, I2C event and sideband
// message, kept or not), and the host time of its calls after the boot.
// For the benchmark.
struct RunFigures {
  model::Nanoseconds virtualTime = 0;
  std::uint64_t records = 0;
  std::chrono::nanoseconds callsHostTime{0};
};
const RunFigures &lastRunFigures();

struct JudgedRun {
  std::optional<Finding> finding;
  // False when the trace limit may have hidden from the oracles what they
  // read of it: all of the boot's records, and of each call whether it made
  // a primitive access. The boot dropped records, or a call dropped some
  // and kept no access. The verdict then needs a run with kTraceLimit.
  bool traceSufficed = true;
};

// Calls past the time budget are not made (model::runChecked). Each
// operation keeps at most `traceLimit` records of its trace.
JudgedRun judgedRun(model::Platform &platform, std::span<const std::uint8_t> hobList,
                    const std::vector<model::PmicCallsEntry> &calls, std::ostream *log,
                    model::Nanoseconds timeBudget = model::kNoTimeBudget, std::size_t traceLimit = kTraceLimit);

}  // namespace fuzz
