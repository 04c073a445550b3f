#include "model/robustness/result_rules.h"

namespace model {

namespace {

constexpr unsigned v(unsigned variant) { return 1u << variant; }
constexpr unsigned kGuarded = v(1) | v(2);  // variants 1 and 2 share their event operations

constexpr Lane kByte{0xFF};
Lane bit(unsigned from, unsigned to) { return {static_cast<std::uint8_t>(1u << from), int(to) - int(from)}; }
Lane inverted(unsigned from, unsigned to) {
  return {static_cast<std::uint8_t>(1u << from), int(to) - int(from), LaneKind::Inverted};
}
constexpr std::uint64_t kTrue = 1, kFalse = 0;

// A failed read gives 0xFF to variants 0 to 2 and 0 to variant 3, so the
// silent value of each operation follows from its rule applied to that byte.
const std::vector<ReadingRule> &rules() {
  static const std::vector<ReadingRule> all = {
      {v(0) | v(1) | v(2), "ReadRegister", "", {kByte}, 0xFF},
      // Variant 0.
      {v(0), "ReadSecondaryRegister", "", {kByte}, 0xFF},
      {v(0), "GetDeviceId", "idA", {kByte}, 0xFF, std::nullopt, 0, 2},
      {v(0), "GetDeviceId", "idB", {kByte}, 0xFF, std::nullopt, 0, 2},
      // The conversion wait's bound is the driver's own choice; 0xFFFF is
      // the value it gives when the bound is reached.
      {v(0), "GetBatteryId", "", {{0x03, 8}, kByte}, std::nullopt, 0xFFFF, 0, 4},
      {v(0), "GetBatteryVoltage", "", {{0x03, 8}, kByte}, std::nullopt, 0xFFFF, 0, 4},
      {v(0), "IsVbusPresent", "", {bit(0, 0)}, kTrue},
      {v(0), "IsDcInPresent", "", {bit(1, 0)}, kTrue},
      {v(0), "IsBatteryPresent", "", {bit(2, 0)}, kTrue},
      {v(0), "QueryStateA", "", {inverted(4, 0)}, kFalse},
      {v(0), "QueryStateB", "", {inverted(4, 0)}, kFalse},
      {v(0), "GetStatusBits4", "", {bit(0, 0), bit(0, 1), bit(0, 2), bit(0, 3)}, 0x0F, std::nullopt, 0, 4},
      {v(0), "GetStatusBits2", "", {bit(0, 0), bit(0, 1)}, 0x03, std::nullopt, 0, 2},
      {v(0), "GetEventWord", "", {{0xFF, 8}, kByte}, 0xFFFF, std::nullopt, 0, 2},
      {v(0), "GetEventsA", "events", {kByte}, 0xFF},
      {v(0), "SaveAndMaskControl", "saved", {kByte}, 0xFF},
      // Variants 1 and 2: the event register's bits mapped to event flags.
      // 0 with EFI_DEVICE_ERROR, also for an answered 0xFF.
      {kGuarded, "GetEventsA", "events", {bit(1, 2), bit(2, 1), bit(0, 0)}, 0, std::nullopt, 0, 1,
       FailureForm::FailureByteAnswered},
      {kGuarded, "GetEventsB", "events", {bit(7, 2), {0x60, -2}}, 0x1C},
      {kGuarded, "GetEventWord", "", {bit(7, 2), {0x60, -2}}, 0x1C},
      {kGuarded, "PeekEvents", "events", {kByte}, 0xFF, 0},
      {kGuarded, "TakeEvents", "", {kByte}, 0xFF},
      // Variant 1.
      {v(1), "GetEventsC", "events", {bit(4, 2), bit(5, 0)}, 0x05},
      {v(1), "IsVbusPresent", "", {bit(5, 0)}, kTrue},
      {v(1), "QueryStateA", "", {inverted(0, 0)}, kFalse},
      {v(1), "GetDeviceId", "idA", {{0xC0, -6}}, 0x03},
      {v(1), "GetDeviceId", "idB", {{0x38, -3}}, 0x07},
      // 0 when no poll of a conversion saw it complete.
      {v(1), "ReadAdcRaw", "", {{0x03, 8}, kByte}, 0x3FF, 0, 0, 3},
      {v(1), "ReadCounter32", "", {kByte, {0xFF, 8}, {0xFF, 16}, {0xFF, 24}}, 0xFFFFFFFF, std::nullopt, 0, 4},
      {v(1), "ReadCounter24", "", {kByte, {0xFF, 8}, {0xFF, 16}}, 0xFFFFFF, std::nullopt, 0, 3},
      // The type is a mapping of bits 7..6, 0 to 3; TRUE for any type but 0.
      {v(1), "DetectChargerType", "type", {}, 2, std::nullopt, 3},
      {v(1), "DetectChargerType", "", {}, kTrue, std::nullopt, 1},
      {v(1), "IsBatteryIdValid", "", {}, std::nullopt, std::nullopt, 1},
      // Variant 2.
      {v(2), "GetEventsC", "events", {{0x1C, 0, LaneKind::AnySet}, bit(7, 2)}, 0x05, std::nullopt, 0, 2},
      {v(2), "IsBatteryPresent", "", {bit(5, 0)}, kTrue},
      {v(2), "IsVbusPresent", "", {bit(5, 0)}, kTrue},
      {v(2), "IsGaugeIdle", "", {{0x28, 0, LaneKind::AllClear}}, kFalse},
      {v(2), "GetDeviceId", "idA", {{0xCF, 0}}, 0xCF, std::nullopt, 0, 2},
      {v(2), "GetDeviceId", "idB", {{0x30, -4}}, 0x03, std::nullopt, 0, 2},
      {v(2), "SaveAndMaskControl", "saved", {{0x03, 0}}, 0x03},
      // A 12-bit reading times 11 / 10.
      {v(2), "GetBatteryVoltage", "", {}, 0xFFF * 11 / 10, std::nullopt, 0xFFF * 11 / 10},
      {v(2), "GetGaugeLevel", "", {{0x7F, 0}}, 0xFF, 0xFF},  // 0xFF: no level available
      {v(2), "GetGaugeLevelRaw", "", {{0x7F, 0}}, 0x7F},
      {v(2), "IsBatteryIdValid", "", {}, kFalse, std::nullopt, 1},
      {v(2), "QueryStateA", "", {}, std::nullopt, std::nullopt, 1},
      {v(2), "DetectChargerType", "", {}, std::nullopt, std::nullopt, 1},
      // Variant 3: a failed read leaves 0, but GetEventsA's leaves the caller's byte.
      {v(3), "GetEventsA", "events", {kByte}, std::nullopt, std::nullopt, 0, 1, FailureForm::CallersValue},
      {v(3), "IsVbusPresent", "", {bit(0, 0)}, kFalse},
      {v(3), "QueryStateA", "", {inverted(4, 0)}, kTrue},
      {v(3), "TakeEvents", "", {kByte}, 0},
      // code (12 bits) times the largest scale factor, 260420, over 10^6.
      {v(3), "GetBatteryId", "", {}, 0, std::nullopt, 4095ull * 260420 / 1000000},
      {v(3), "IsBatteryIdValid", "", {}, kFalse, std::nullopt, 1},
  };
  return all;
}

}  // namespace

std::uint64_t Lane::from(std::uint8_t byte) const {
  const auto move = [&](std::uint64_t bits) { return shift >= 0 ? bits << shift : bits >> -shift; };
  switch (kind) {
    case LaneKind::Bits: return move(byte & mask);
    case LaneKind::Inverted: return move(~byte & mask);
    case LaneKind::AnySet: return (byte & mask) != 0 ? 1ull << shift : 0;
    case LaneKind::AllClear: return (byte & mask) == 0 ? 1ull << shift : 0;
  }
  return 0;
}

std::uint64_t Lane::covers() const {
  if (kind == LaneKind::AnySet || kind == LaneKind::AllClear) return 1ull << shift;
  return shift >= 0 ? std::uint64_t{mask} << shift : std::uint64_t{mask} >> -shift;
}

std::vector<const ReadingRule *> readingRules(std::uint8_t pmicType, std::string_view operation) {
  std::vector<const ReadingRule *> found;
  if (pmicType >= 32) return found;
  for (const auto &rule : rules())
    if ((rule.variants & (1u << pmicType)) != 0 && rule.name == operation) found.push_back(&rule);
  return found;
}

}  // namespace model
