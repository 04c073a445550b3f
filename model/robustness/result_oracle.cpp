#include "model/robustness/result_oracle.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "model/robustness/result_rules.h"

namespace model {

namespace {

constexpr std::uint8_t kVariant3 = 3;

struct Answers {
  std::vector<std::uint8_t> bytes;  // every byte a device answered to a read of the call
  bool failed = false;              // a read or its address phase visibly failed
  bool nothingArrived = false;      // no byte reached the driver at all
};

// EFI_STATUS error codes have the top bit of the 64-bit status set.
constexpr std::uint64_t kErrorStatusBit = 1ull << 63;

std::optional<std::uint64_t> outValue(std::string_view out, const OutValues &outs) {
  for (const auto &[name, value] : outs)
    if (name == out) return value;
  return std::nullopt;
}

std::optional<std::uint64_t> valueOf(const ReadingRule &rule, const PmicOutcome &outcome) {
  if (rule.out.empty()) return outcome.result;
  return outValue(rule.out, outcome.outs);
}

// The failure forms of `rule` other than its silent value: only with a
// failure the operation's status reports.
bool failureShownAs(const ReadingRule &rule, std::uint64_t value, std::optional<std::uint64_t> passedIn,
                    const PmicOutcome &outcome, const Answers &answers, std::uint8_t failureByte) {
  if (!outcome.result || (*outcome.result & kErrorStatusBit) == 0) return false;
  switch (rule.failure) {
    case FailureForm::None: return false;
    case FailureForm::FailureByteAnswered:
      return rule.silent && value == *rule.silent &&
             std::find(answers.bytes.begin(), answers.bytes.end(), failureByte) != answers.bytes.end();
    case FailureForm::CallersValue:
      return passedIn && value == *passedIn && (answers.failed || answers.nothingArrived);
  }
  return false;
}

std::optional<Violation> judge(std::string_view operation, const ReadingRule &rule, std::uint64_t value,
                               std::optional<std::uint64_t> passedIn, const PmicOutcome &outcome,
                               const Answers &answers, std::uint8_t failureByte) {
  const std::string what = rule.out.empty() ? fmt::format("{} returned {:#x}", operation, value)
                                            : fmt::format("{} stored {:#x} in {}", operation, value, rule.out);
  if (failureShownAs(rule, value, passedIn, outcome, answers, failureByte)) return std::nullopt;
  if (answers.nothingArrived && rule.silent) {
    if (value == *rule.silent) return std::nullopt;
    return Violation{"result", fmt::format("{} though no byte arrived; its failure value is {:#x}", what, *rule.silent)};
  }
  if (rule.none && value == *rule.none) return std::nullopt;
  if (rule.lanes.empty()) {
    if (value <= rule.max) return std::nullopt;
    return Violation{"result", fmt::format("{}, above the {:#x} its bytes can give", what, rule.max)};
  }
  std::uint64_t covered = 0;
  for (const Lane &lane : rule.lanes) covered |= lane.covers();
  if ((value & ~covered) != 0)
    return Violation{"result", fmt::format("{}: bits {:#x} come from no byte it reads", what, value & ~covered)};
  const bool mayBeFailure = answers.failed || answers.nothingArrived;
  // A driver that reads straight into the caller's byte never stores the failure byte.
  const bool failureByteStored = mayBeFailure && rule.failure != FailureForm::CallersValue;
  for (const Lane &lane : rule.lanes) {
    const std::uint64_t bits = value & lane.covers();
    const bool answered = std::any_of(answers.bytes.begin(), answers.bytes.end(),
                                      [&](std::uint8_t byte) { return lane.from(byte) == bits; });
    if (answered || (failureByteStored && lane.from(failureByte) == bits)) continue;
    return Violation{"result", fmt::format("{}: bits {:#x} are made of no byte a device answered in the call{}", what,
                                           bits, mayBeFailure ? "" : ", and no read failed")};
  }
  return std::nullopt;
}

}  // namespace

OutValues outsPassedIn(const PmicCallRequest &call) {
  OutValues outs;
  for (std::size_t i = 0; i < call.slot->parameters.size() && i < call.values.size(); i++)
    if (call.slot->parameters[i].kind == PmicParameterKind::Out)
      outs.emplace_back(call.slot->parameters[i].name, call.values[i]);
  return outs;
}

std::optional<Violation> checkResult(std::string_view operation, const PmicOutcome &outcome,
                                     const OutValues &passedIn, std::uint8_t pmicType,
                                     std::span<const I2cTransaction> wire, std::uint64_t bytesTaken,
                                     std::uint64_t emptyReads, std::uint64_t controllerGoneReads) {
  const auto rules = readingRules(pmicType, operation);
  if (rules.empty()) return std::nullopt;
  Answers answers;
  // A register read is the register number written alone, then a read
  // segment: a number whose read brought no byte within the call is a read
  // given up.
  std::size_t registerNumbers = 0, readsAnswered = 0;
  for (const auto &segment : wire) {
    if (!segment.acked) answers.failed = true;
    if (!segment.read && segment.bytes.size() == 1) registerNumbers++;
    if (segment.read && !segment.bytes.empty()) readsAnswered++;
    if (segment.read) answers.bytes.insert(answers.bytes.end(), segment.bytes.begin(), segment.bytes.end());
  }
  // Fewer bytes taken than answered: a read the driver gave up before its byte came.
  // A controller whose configuration space answered all ones could not be
  // reached: the read it was to carry failed without a segment on the wire.
  answers.failed = answers.failed || emptyReads > 0 || bytesTaken < answers.bytes.size() ||
                   readsAnswered < registerNumbers || controllerGoneReads > 0;
  answers.nothingArrived = answers.bytes.empty() || bytesTaken == 0;
  const std::uint8_t failureByte = pmicType == kVariant3 ? 0x00 : 0xFF;
  const bool failed = answers.failed;
  for (const ReadingRule *rule : rules) {
    const auto value = valueOf(*rule, outcome);
    if (!value) continue;
    answers.failed = failed || answers.bytes.size() < rule->reads || bytesTaken < rule->reads;
    const auto passed = rule->out.empty() ? std::nullopt : outValue(rule->out, passedIn);
    if (auto violation = judge(operation, *rule, *value, passed, outcome, answers, failureByte)) return violation;
  }
  return std::nullopt;
}

}  // namespace model
