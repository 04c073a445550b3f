// Results judged against the wire: a value a reading operation returns, or
// stores through an out-parameter, is made of bytes the devices answered in
// that very call, or is the operation's failure value with the failure seen
// (an unacknowledged segment, fewer bytes than the value has on the wire or
// taken by the driver from the controllers' receive FIFOs, or a read of a
// data register that had received nothing, fewer bytes taken than answered,
// or a register number written whose read brought nothing back).
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/core/trace.h"
#include "model/robustness/oracles.h"
#include "model/scenario/scenario_pmic_calls.h"

namespace model {

// The out-parameters' values as the caller passed them in, by name.
using OutValues = std::vector<std::pair<std::string, std::uint64_t>>;
OutValues outsPassedIn(const PmicCallRequest &call);

// `pmicType` selects the rules of the variant's operations and the failed
// read's byte: 0xFF, 0 for variant 3.
std::optional<Violation> checkResult(std::string_view operation, const PmicOutcome &outcome,
                                     const OutValues &passedIn, std::uint8_t pmicType,
                                     std::span<const I2cTransaction> wire, std::uint64_t bytesTaken,
                                     std::uint64_t emptyReads, std::uint64_t controllerGoneReads = 0);

}  // namespace model
