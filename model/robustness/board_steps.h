// The HOB walk variant 3's InitPlatform makes during the call, judged by
// what it did: the board-dependent steps on the wire must be those of the
// BoardId in the first platform-information HOB that a walk by the PI rules
// reaches in the list the firmware handed over.
#pragma once
#include <optional>
#include <span>

#include "model/core/trace.h"
#include "model/robustness/oracles.h"

namespace model {

// `wire` holds the segments of one InitPlatform call of variant 3.
std::optional<Violation> checkBoardSteps(std::span<const std::uint8_t> hobList, std::span<const I2cTransaction> wire);

}  // namespace model
