// How each reading operation of each PMIC variant makes its value from the
// register bytes it reads: the lanes of bits each read byte supplies, the
// value a silent device leaves, and what a computed value can reach.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace model {

// Where a group of value bits comes from: `Bits` are the byte's `mask` bits
// moved by `shift` (left when positive), `Inverted` the same of the byte's
// complement; `AnySet` and `AllClear` make value bit `shift` from the
// byte's `mask` bits.
enum class LaneKind { Bits, Inverted, AnySet, AllClear };
struct Lane {
  std::uint8_t mask;
  int shift = 0;
  LaneKind kind = LaneKind::Bits;

  [[nodiscard]] std::uint64_t from(std::uint8_t byte) const;
  [[nodiscard]] std::uint64_t covers() const;  // the value bits it can set
};

// How a failed read may show in the value besides `silent`; either form comes
// with an error status from the operation, so the caller sees the failure.
enum class FailureForm {
  None,
  // The driver's register read gives 0xFF for a failure, so a device that
  // answers 0xFF is a failed read to it: the value is then `silent`.
  FailureByteAnswered,
  // The byte is read straight into the out-parameter, which a failed read
  // leaves as the caller passed it.
  CallersValue,
};

struct ReadingRule {
  unsigned variants;        // bit v set: the rule is variant v's
  std::string_view name;
  std::string_view out;     // the out-parameter holding the value; empty: the result
  std::vector<Lane> lanes;  // none: a value computed from the bytes, judged by `max`
  std::optional<std::uint64_t> silent;  // the value when no byte arrived, where the rules fix it
  std::optional<std::uint64_t> none = {};  // a value that stands for "nothing" whatever was read
  std::uint64_t max = 0;    // of a computed value
  unsigned reads = 1;       // bytes its sound path reads at the least: fewer is a failure seen
  FailureForm failure = FailureForm::None;
};

// The rules of that variant's operation, one for each value it makes.
std::vector<const ReadingRule *> readingRules(std::uint8_t pmicType, std::string_view operation);

}  // namespace model
