#include "tools/platsim/bus_timeline.h"

#include <algorithm>
#include <optional>

namespace platsim {

namespace {

// Controller registers the rebuild reads out of the trace.
constexpr std::uint64_t kControl = 0x00;
constexpr std::uint64_t kDataCommand = 0x10;
constexpr std::uint64_t kStdSclHigh = 0x14;
constexpr std::uint64_t kStdSclLow = 0x18;
constexpr std::uint64_t kFastSclHigh = 0x1C;
constexpr std::uint64_t kFastSclLow = 0x20;
constexpr std::uint64_t kClearTxAbort = 0x54;
constexpr std::uint32_t kCmdStop = 0x200;
constexpr std::uint32_t kSpeedMask = 0x6;
constexpr std::uint32_t kSpeedStandard = 0x2;

constexpr unsigned kConditionCells = 1;
constexpr unsigned kByteCells = 9;

struct Command {
  model::Nanoseconds at;
  std::uint32_t word;
};

// What the trace says about one controller: its commands and when aborts were cleared.
struct ControllerHistory {
  std::vector<Command> commands;
  std::vector<model::Nanoseconds> abortClears;
  // The SCL counts last programmed (reset values until then) and the speed.
  std::uint32_t control = 0x7F, stdHigh = 0x190, stdLow = 0x1D6, fastHigh = 0x3C, fastLow = 0x82;

  [[nodiscard]] double highShare() const {
    const bool standard = (control & kSpeedMask) == kSpeedStandard;
    const double high = standard ? stdHigh : fastHigh, low = standard ? stdLow : fastLow;
    return high + low > 0 ? high / (high + low) : 0.5;
  }
};

ControllerHistory historyOf(model::Platform &platform, unsigned bus) {
  ControllerHistory h;
  const auto window = platform.machine().i2cFunction(bus).registerWindow();
  if (!window) return h;
  for (const auto &r : platform.trace().records()) {
    const auto *a = std::get_if<model::PrimitiveAccess>(&r.event);
    if (!a || a->unmapped || !window->contains(a->address)) continue;
    const std::uint64_t offset = a->address - window->base;
    const auto value = static_cast<std::uint32_t>(a->value);
    if (a->kind == model::AccessKind::MmioRead) {
      if (offset == kClearTxAbort) h.abortClears.push_back(r.time);
      continue;
    }
    if (a->kind != model::AccessKind::MmioWrite) continue;
    switch (offset) {
      case kDataCommand: h.commands.push_back({r.time, value}); break;
      case kControl: h.control = value; break;
      case kStdSclHigh: h.stdHigh = value; break;
      case kStdSclLow: h.stdLow = value; break;
      case kFastSclHigh: h.fastHigh = value; break;
      case kFastSclLow: h.fastLow = value; break;
      default: break;
    }
  }
  return h;
}

// The address phase: one byte for a 7-bit address; for a 10-bit one the
// prefix 11110 with address bits 9..8 and the direction, then bits 7..0.
std::vector<std::uint8_t> addressBytes(const model::I2cTransaction &s) {
  const std::uint8_t direction = s.read ? 1 : 0;
  if (!s.tenBit) return {static_cast<std::uint8_t>((s.address << 1) | direction)};
  return {static_cast<std::uint8_t>(0xF0 | ((s.address >> 7) & 0x06) | direction), static_cast<std::uint8_t>(s.address)};
}

class TimelineBuilder {
 public:
  TimelineBuilder(const model::I2cController &controller, ControllerHistory history)
      : condition_(controller.wireTime(kConditionCells)), byte_(controller.wireTime(kByteCells)),
        history_(std::move(history)) {}

  void add(const model::I2cTransaction &s, const model::I2cTransaction *next, std::vector<WirePhase> &out) {
    out.push_back({holding_ ? WirePhaseKind::RepeatedStart : WirePhaseKind::Start, s.start, s.start + condition_});
    const bool addressNack = !s.acked && s.bytes.empty();
    model::Nanoseconds t = s.start + condition_;
    for (std::uint8_t address : addressBytes(s)) {
      out.push_back({WirePhaseKind::Byte, t, t + byte_, address, !addressNack});
      t += byte_;
    }

    bool stop = !s.acked;
    for (std::size_t i = 0; i < s.bytes.size(); i++) {
      const std::optional<Command> command = takeCommand();
      if (i > 0 && command) t = std::max(t, command->at);
      const bool last = i + 1 == s.bytes.size();
      if (command && (command->word & kCmdStop) != 0) stop = true;
      // A written byte is acknowledged by the device; the master acknowledges a
      // read byte unless it is the last before a STOP or a repeated START.
      const bool acked = s.read ? !last : !(last && !s.acked);
      out.push_back({WirePhaseKind::Byte, t, t + byte_, s.bytes[i], acked});
      t += byte_;
    }
    if (addressNack) takeCommand();  // its command was flushed by the abort

    // A segment that no repeated START follows at its end ends with a STOP.
    if (!next || next->start != s.end) stop = true;
    if (stop) out.push_back({WirePhaseKind::Stop, s.end - condition_, s.end});
    holding_ = !stop;
    if (!s.acked) skipCommandsUntilAbortCleared(s.end - condition_);
  }

 private:
  std::optional<Command> takeCommand() {
    if (next_ >= history_.commands.size()) return std::nullopt;
    return history_.commands[next_++];
  }
  // After an abort the FIFO is flushed and commands are dropped until the abort is cleared.
  void skipCommandsUntilAbortCleared(model::Nanoseconds abortAt) {
    const auto clear = std::find_if(history_.abortClears.begin(), history_.abortClears.end(),
                                    [&](model::Nanoseconds at) { return at >= abortAt; });
    if (clear == history_.abortClears.end()) {
      next_ = history_.commands.size();
      return;
    }
    while (next_ < history_.commands.size() && history_.commands[next_].at <= *clear) next_++;
  }

  model::Nanoseconds condition_;
  model::Nanoseconds byte_;
  ControllerHistory history_;
  std::size_t next_ = 0;
  bool holding_ = false;
};

}  // namespace

std::vector<BusTimeline> busTimelines(model::Platform &platform) {
  std::vector<BusTimeline> out;
  const auto segments = platform.trace().all<model::I2cTransaction>();
  for (unsigned bus = 0; bus < model::kI2cBusCount; bus++) {
    std::vector<const model::I2cTransaction *> onBus;
    for (const auto &s : segments)
      if (s.bus == bus) onBus.push_back(&s);
    if (onBus.empty()) continue;
    ControllerHistory history = historyOf(platform, bus);
    BusTimeline timeline{bus, history.highShare(), {}};
    TimelineBuilder builder(platform.machine().i2cController(bus), std::move(history));
    for (std::size_t i = 0; i < onBus.size(); i++)
      builder.add(*onBus[i], i + 1 < onBus.size() ? onBus[i + 1] : nullptr, timeline.phases);
    out.push_back(std::move(timeline));
  }
  return out;
}

}  // namespace platsim
