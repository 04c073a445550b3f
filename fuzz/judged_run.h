// The tail every harness body shares: the driver booted on the platform the
// input built, the calls run, every operation judged by the oracles, and
// with a log what the driver did and how long each operation took.
#pragma once
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "fuzz/harness.h"
#include "model/robustness/checked_run.h"
#include "model/scenario/scenario_pmic_calls.h"

namespace fuzz {

// What the last judged run cost the platform: its virtual time from the
// boot on and the trace records it made (one per primitive access, I2C
// event and sideband message). For the benchmark.
struct RunFigures {
  model::Nanoseconds virtualTime = 0;
  std::uint64_t records = 0;
};
const RunFigures &lastRunFigures();

// Calls past the time budget are not made (model::runChecked).
std::optional<Finding> judgedRun(model::Platform &platform, std::span<const std::uint8_t> hobList,
                                 const std::vector<model::PmicCallsEntry> &calls, std::ostream *log,
                                 model::Nanoseconds timeBudget = model::kNoTimeBudget);

}  // namespace fuzz
