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

// Every bus that carried a segment, in bus order.
std::vector<BusTimeline> busTimelines(model::Platform &platform);

}  // namespace platsim
