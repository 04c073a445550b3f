// One PMIC call's traffic in time order: its I2C register accesses, its
// sideband messages, its firmware calls, any collision with the power unit's
// own use of bus 6, and its delays (runs of PM-timer reads, shown as one
// wait each), every line with its time from the call's start.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/core/register_traffic.h"
#include "tools/platsim/session.h"

namespace platsim {

enum class TrafficKind { I2c, Sideband, Firmware, Wait, Collision };

// "i2c", "sideband", "firmware", "wait", "collision".
const char *trafficKindName(TrafficKind kind);
// The kinds named in a comma-separated list; throws std::invalid_argument for an unknown name.
std::set<TrafficKind> parseTrafficKinds(const std::string &list);
std::set<TrafficKind> allTrafficKinds();

struct TrafficLine {
  model::Nanoseconds at;   // virtual time
  model::Nanoseconds end;  // of the transaction or the wait; `at` for a message
  TrafficKind kind;
  std::string text;        // "bus 6 6E r 00 -> 2B ACK", "wait 50.3 us", ...
  nlohmann::json json;     // the same line for scripts, with "kind" and "offset_ns"
};

// The lines of one operation, in time order (the begin of an I2C access).
std::vector<TrafficLine> operationTraffic(model::Platform &platform, const Operation &op);

// "bus 6 6E w 2B := 1E ACK", "bus 6 6E r 00 -> 2B ACK" (three address digits
// for a 10-bit device, as the segments it came from say).
std::string registerAccessText(const model::RegisterAccess &access, const std::vector<model::I2cTransaction> &segments);
// "bus 6 6E w (address only) NACK": a segment that carried no byte.
std::string addressOnlyText(const model::I2cTransaction &segment);

// A time in microseconds: "12.345 us".
std::string microseconds(model::Nanoseconds ns);

}  // namespace platsim
