// One harness body per fuzz target, shared by the libFuzzer entry point and
// the replay command. The body builds a platform from the input, runs the
// driver on it and judges the run by the oracles; with a log it also writes
// what it built and what the driver did.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "model/robustness/oracles.h"

namespace fuzz {

// What one operation of a fuzzed run keeps of its trace: the oracles that
// read the trace see this much of each operation. Ten times as much made
// the pmic target 1.6 times slower.
inline constexpr std::size_t kTraceLimit = 10'000;

struct Finding {
  model::Violation violation;
  std::string operation;
};

std::optional<Finding> runInput(std::span<const std::uint8_t> input, std::ostream *log);

// The name of the target, for messages.
extern const char *const kTargetName;

}  // namespace fuzz
