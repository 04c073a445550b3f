#include "model/robustness/result_oracle.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

namespace model {

namespace {

// An operation whose value is register bytes as they came: `lanes` bytes,
// each one byte read in the call (the lanes above them zero); `noneIsZero`
// where 0 also stands for "nothing pending" whatever was read.
struct ReadingOperation {
  std::string_view name;
  std::string_view out;  // the out-parameter holding the value; empty: the result
  unsigned lanes;
  bool noneIsZero;
};

constexpr ReadingOperation kReadingOperations[] = {
    {"ReadRegister", "", 1, false},  {"ReadSecondaryRegister", "", 1, false}, {"TakeEvents", "", 1, false},
    {"ReadCounter24", "", 3, false}, {"ReadCounter32", "", 4, false},         {"PeekEvents", "events", 1, true},
};

constexpr std::uint8_t kVariant3 = 3;

}  // namespace

std::optional<Violation> checkResult(std::string_view operation, const PmicOutcome &outcome, std::uint8_t pmicType,
                                     std::span<const I2cTransaction> wire, std::uint64_t bytesTaken,
                                     std::uint64_t emptyReads) {
  const auto rule = std::find_if(std::begin(kReadingOperations), std::end(kReadingOperations),
                                 [&](const ReadingOperation &r) { return r.name == operation; });
  if (rule == std::end(kReadingOperations)) return std::nullopt;
  std::optional<std::uint64_t> value = outcome.result;
  if (!rule->out.empty()) {
    value.reset();
    for (const auto &[name, v] : outcome.outs)
      if (name == rule->out) value = v;
  }
  if (!value) return std::nullopt;

  std::vector<std::uint8_t> answered;
  bool failed = false;
  for (const auto &segment : wire) {
    if (!segment.acked) failed = true;
    if (segment.read) answered.insert(answered.end(), segment.bytes.begin(), segment.bytes.end());
  }
  failed = failed || answered.size() < rule->lanes || bytesTaken < rule->lanes || emptyReads > 0;
  const std::uint8_t failure = pmicType == kVariant3 ? 0x00 : 0xFF;
  if (rule->noneIsZero && *value == 0) return std::nullopt;
  if (*value >> (8 * rule->lanes) != 0)
    return Violation{"result", fmt::format("{} returned {:#x}, wider than its {} bytes", operation, *value, rule->lanes)};
  for (unsigned lane = 0; lane < rule->lanes; lane++) {
    const auto byte = static_cast<std::uint8_t>(*value >> (8 * lane));
    if (std::find(answered.begin(), answered.end(), byte) != answered.end()) continue;
    if (failed && byte == failure) continue;
    return Violation{"result", fmt::format("{} returned {:#x}: byte {:#04x} is no byte a device answered in the call{}",
                                           operation, *value, byte, failed ? "" : ", and no read failed")};
  }
  return std::nullopt;
}

}  // namespace model
