// The I2C buses bit cell by bit cell, rebuilt from the trace and the bus
// engine's rules: each recorded segment starts with a START (or a repeated
// START while the master holds the bus), which takes one SCL cell; its address
// and each byte take nine (eight bits and the acknowledge); a STOP takes one.
// The first byte follows the address at once; a later byte begins when its
// command word is in the transmit FIFO (the data-command writes of the
// trace), or as soon as the byte before it ends. Between bytes without a STOP
// the master holds SCL low. Cell lengths are the controller's at its
// programmed SCL counts.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/platform.h"

namespace platsim {

enum class WirePhaseKind { Start, RepeatedStart, Byte, Stop };

struct WirePhase {
  WirePhaseKind kind;
  model::Nanoseconds begin;
  model::Nanoseconds end;
  std::uint8_t byte = 0;  // Byte: the eight bits, most significant first
  bool acked = true;      // Byte: the ninth bit is low
};

struct BusTimeline {
  unsigned bus;
  double highShare;  // of each SCL cell, the part with SCL high
  std::vector<WirePhase> phases;
};

// Rebuilds the buses' wire phases record by record, as the trace is made:
// the controllers' command writes, abort clears and SCL programming, and the
// segments. A segment is drawn once the next one on its bus (or the end of
// the call) shows whether a repeated START follows it.
class WireRebuilder {
 public:
  using PhaseSink = std::function<void(unsigned bus, const WirePhase &phase)>;
  WireRebuilder(model::Platform &platform, PhaseSink sink);
  ~WireRebuilder();
  WireRebuilder(const WireRebuilder &) = delete;
  WireRebuilder &operator=(const WireRebuilder &) = delete;

  void add(const model::TraceRecord &record);
  // The same for a primitive access, the commonest record; those to I/O ports
  // concern no controller and may be left out.
  void access(model::Nanoseconds at, const model::PrimitiveAccess &access);
  // Hands on every access to a controller's registers, by bus and offset in its window.
  using RegisterSink = std::function<void(unsigned bus, std::uint64_t offset, const model::PrimitiveAccess &access)>;
  void onControllerAccess(RegisterSink sink) { registerSink_ = std::move(sink); }
  // A step may have moved or hidden a controller: its window is read again.
  void platformChanged() { windowsStale_ = true; }
  // Draws the segments still waiting for their successor.
  void flush();
  // The share of each SCL cell with SCL high, from the bus's last programming.
  [[nodiscard]] double highShare(unsigned bus) const;

 private:
  struct Bus;
  Bus *controllerAt(std::uint64_t address);
  model::Platform &platform_;
  PhaseSink sink_;
  RegisterSink registerSink_;
  std::vector<std::unique_ptr<Bus>> buses_;
  bool windowsStale_ = true;
  std::uint64_t windowsLow_ = 0, windowsHigh_ = 0;  // the span of all the controllers' windows
};

}  // namespace platsim
