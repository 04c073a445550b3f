#include "tools/platsim/bus_timeline.h"

#include <algorithm>
#include <deque>
#include <optional>

#include "soc/soc_registers.h"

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

constexpr std::uint64_t kEcamSize = 256ull << 20;  // 256 buses of configuration space
constexpr std::uint64_t kFunctionSpaceMask = 0xFFF;
constexpr std::uint64_t kHeaderSize = 0x40;  // the command register and the BARs lie in the header

constexpr unsigned kConditionCells = 1;
constexpr std::size_t kKeptAbortClears = 16;
constexpr unsigned kByteCells = 9;

struct Command {
  model::Nanoseconds at;
  std::uint32_t word;
};

// The SCL counts last programmed (reset values until then) and the speed.
struct SclProgramming {
  std::uint32_t control = 0x7F, stdHigh = 0x190, stdLow = 0x1D6, fastHigh = 0x3C, fastLow = 0x82;

  [[nodiscard]] double highShare() const {
    const bool standard = (control & kSpeedMask) == kSpeedStandard;
    const double high = standard ? stdHigh : fastHigh, low = standard ? stdLow : fastLow;
    return high + low > 0 ? high / (high + low) : 0.5;
  }
};

// The address phase: one byte for a 7-bit address; for a 10-bit one the
// prefix 11110 with address bits 9..8 and the direction, then bits 7..0.
std::vector<std::uint8_t> addressBytes(const model::I2cTransaction &s) {
  const std::uint8_t direction = s.read ? 1 : 0;
  if (!s.tenBit) return {static_cast<std::uint8_t>((s.address << 1) | direction)};
  return {static_cast<std::uint8_t>(0xF0 | ((s.address >> 7) & 0x06) | direction), static_cast<std::uint8_t>(s.address)};
}

}  // namespace

struct WireRebuilder::Bus {
  unsigned number;
  const model::I2cController &controller;
  std::optional<model::Window> window;
  SclProgramming scl;
  std::deque<Command> commands;             // written and not yet taken by a byte
  std::deque<model::Nanoseconds> abortClears;  // not yet used to end a flush
  std::optional<model::Nanoseconds> flushingSince;  // an abort flushed the FIFO; commands drop until it is cleared
  std::optional<model::I2cTransaction> pending;     // drawn once its successor is known
  bool holding = false;

  std::optional<Command> takeCommand() {
    if (commands.empty()) return std::nullopt;
    const Command c = commands.front();
    commands.pop_front();
    return c;
  }

  // After an abort the FIFO is flushed and commands are dropped until the abort is cleared.
  void dropCommandsUntilAbortCleared(model::Nanoseconds abortAt) {
    while (!abortClears.empty() && abortClears.front() < abortAt) abortClears.pop_front();
    if (abortClears.empty()) {
      commands.clear();
      flushingSince = abortAt;
      return;
    }
    const model::Nanoseconds clear = abortClears.front();
    while (!commands.empty() && commands.front().at <= clear) commands.pop_front();
  }

  void command(const Command &c) {
    if (!flushingSince) commands.push_back(c);
  }
  void abortCleared(model::Nanoseconds at) {
    if (flushingSince && at >= *flushingSince) flushingSince.reset();
    else abortClears.push_back(at);
    // A clear serves the abort just before it; the driver may also clear when nothing aborted.
    if (abortClears.size() > kKeptAbortClears) abortClears.pop_front();
  }

  void draw(const model::I2cTransaction &s, const model::I2cTransaction *next, const PhaseSink &sink) {
    const model::Nanoseconds condition = controller.wireTime(kConditionCells), byte = controller.wireTime(kByteCells);
    sink(number, {holding ? WirePhaseKind::RepeatedStart : WirePhaseKind::Start, s.start, s.start + condition});
    const bool addressNack = !s.acked && s.bytes.empty();
    model::Nanoseconds t = s.start + condition;
    for (std::uint8_t address : addressBytes(s)) {
      sink(number, {WirePhaseKind::Byte, t, t + byte, address, !addressNack});
      t += byte;
    }

    bool stop = !s.acked;
    for (std::size_t i = 0; i < s.bytes.size(); i++) {
      const std::optional<Command> c = takeCommand();
      if (i > 0 && c) t = std::max(t, c->at);
      const bool last = i + 1 == s.bytes.size();
      if (c && (c->word & kCmdStop) != 0) stop = true;
      // A written byte is acknowledged by the device; the master acknowledges a
      // read byte unless it is the last before a STOP or a repeated START.
      const bool acked = s.read ? !last : !(last && !s.acked);
      sink(number, {WirePhaseKind::Byte, t, t + byte, s.bytes[i], acked});
      t += byte;
    }
    if (addressNack) takeCommand();  // its command was flushed by the abort

    // A segment that no repeated START follows at its end ends with a STOP.
    if (!next || next->start != s.end) stop = true;
    if (stop) sink(number, {WirePhaseKind::Stop, s.end - condition, s.end});
    holding = !stop;
    if (!s.acked) dropCommandsUntilAbortCleared(s.end - condition);
  }
};

WireRebuilder::WireRebuilder(model::Platform &platform, PhaseSink sink) : platform_(platform), sink_(std::move(sink)) {
  for (unsigned bus = 0; bus < model::kI2cBusCount; bus++)
    buses_.push_back(std::make_unique<Bus>(Bus{bus, platform.machine().i2cController(bus), std::nullopt, {}, {}, {}, {}, {}, false}));
}

WireRebuilder::~WireRebuilder() = default;

// The controller whose register window holds `address`. The windows move
// when the driver programs a controller's BAR or command register (a write
// to a function's configuration header) and when a step reconfigures one.
WireRebuilder::Bus *WireRebuilder::controllerAt(std::uint64_t address) {
  if (address < windowsLow_ || address >= windowsHigh_) return nullptr;
  for (auto &bus : buses_)
    if (bus->window && bus->window->contains(address)) return bus.get();
  return nullptr;
}

void WireRebuilder::add(const model::TraceRecord &r) {
  if (const auto *s = std::get_if<model::I2cTransaction>(&r.event)) {
    Bus &bus = *buses_.at(s->bus);
    if (bus.pending) bus.draw(*bus.pending, s, sink_);
    bus.pending = *s;
    return;
  }
  if (const auto *a = std::get_if<model::PrimitiveAccess>(&r.event)) access(r.time, *a);
}

void WireRebuilder::access(model::Nanoseconds at, const model::PrimitiveAccess &a) {
  if (a.unmapped || a.kind == model::AccessKind::PortIn || a.kind == model::AccessKind::PortOut) return;
  // A write is recorded before it takes effect: the windows are read again at the access after it.
  if (windowsStale_) {
    windowsLow_ = UINT64_MAX;
    windowsHigh_ = 0;
    for (unsigned n = 0; n < buses_.size(); n++) {
      auto &window = buses_[n]->window = platform_.machine().i2cFunction(n).registerWindow();
      if (!window) continue;
      windowsLow_ = std::min(windowsLow_, window->base);
      windowsHigh_ = std::max(windowsHigh_, window->base + window->size);
    }
    windowsStale_ = false;
  }
  if (a.kind == model::AccessKind::MmioWrite && a.address >= PCIE_ECAM_BASE && a.address - PCIE_ECAM_BASE < kEcamSize &&
      (a.address & kFunctionSpaceMask) < kHeaderSize) {
    windowsStale_ = true;
    return;
  }
  Bus *bus = controllerAt(a.address);
  if (!bus) return;
  const std::uint64_t offset = a.address - bus->window->base;
  if (registerSink_) registerSink_(bus->number, offset, a);
  const auto value = static_cast<std::uint32_t>(a.value);
  if (a.kind == model::AccessKind::MmioRead) {
    if (offset == kClearTxAbort) bus->abortCleared(at);
    return;
  }
  switch (offset) {
    case kDataCommand: bus->command({at, value}); break;
    case kControl: bus->scl.control = value; break;
    case kStdSclHigh: bus->scl.stdHigh = value; break;
    case kStdSclLow: bus->scl.stdLow = value; break;
    case kFastSclHigh: bus->scl.fastHigh = value; break;
    case kFastSclLow: bus->scl.fastLow = value; break;
    default: break;
  }
}

void WireRebuilder::flush() {
  for (auto &bus : buses_)
    if (bus->pending) {
      bus->draw(*bus->pending, nullptr, sink_);
      bus->pending.reset();
    }
}

double WireRebuilder::highShare(unsigned bus) const { return buses_.at(bus)->scl.highShare(); }

}  // namespace platsim
