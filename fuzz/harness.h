// One harness body per fuzz target, shared by the libFuzzer entry point and
// the replay command. The body builds a platform from the input, runs the
// driver on it and judges the run by the oracles; with a log it also writes
// what it built and what the driver did.
#pragma once
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "model/robustness/oracles.h"

namespace fuzz {

struct Finding {
  model::Violation violation;
  std::string operation;
};

std::optional<Finding> runInput(std::span<const std::uint8_t> input, std::ostream *log);

// The name of the target, for messages.
extern const char *const kTargetName;

}  // namespace fuzz
