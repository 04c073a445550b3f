// The tail every harness body shares: the driver booted on the platform the
// input built, the calls run, every operation judged by the oracles, and
// with a log what the driver did and how long each operation took.
#pragma once
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "fuzz/harness.h"
#include "model/scenario/scenario_pmic_calls.h"

namespace fuzz {

std::optional<Finding> judgedRun(model::Platform &platform, std::span<const std::uint8_t> hobList,
                                 const std::vector<model::PmicCallsEntry> &calls, std::ostream *log);

}  // namespace fuzz
