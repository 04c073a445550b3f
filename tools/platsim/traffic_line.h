// One line of a PMIC call's traffic: an I2C register access, a sideband
// message, a run of firmware calls, a collision with the power unit, a wait,
// a step of the PMIC bus semaphore, or a poll loop folded into one line. A
// line keeps what it shows as data; its text and JSON are made only for the
// lines that are printed, and its key says which lines a poll loop repeats.
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/core/register_traffic.h"
#include "model/core/trace.h"
#include "model/devices/power_unit.h"

namespace platsim {

enum class TrafficKind { I2c, Sideband, Firmware, Wait, Collision, Semaphore, PowerUnit };

// "i2c", "sideband", "firmware", "wait", "collision", "semaphore", "power_unit".
const char *trafficKindName(TrafficKind kind);
// The kinds named in a comma-separated list; throws std::invalid_argument for an unknown name.
std::set<TrafficKind> parseTrafficKinds(const std::string &list);
std::set<TrafficKind> allTrafficKinds();

struct RegisterAccessLine {
  model::RegisterAccess access;
  bool tenBit;
};
struct AddressOnlyLine {
  model::I2cTransaction segment;  // without bytes
};
struct FirmwareRun {
  model::FirmwareCall call;
  std::size_t count;  // consecutive identical calls (a lookup per transaction)
};
struct WaitRun {
  model::Nanoseconds waited;  // in MicroDelay; the span may hold polls between the waits
  std::size_t count;
};
// The driver's use of the PMIC bus semaphore, every message to its register
// in one of these lines: a request with the polls that waited for it, up to
// its grant or its withdrawal (the line spans them); a release; reads that
// checked it outside both (`reads`, counted into the line that follows them).
struct SemaphoreStep {
  enum class What { Granted, Withdrawn, Released, Checked } what;
  std::size_t polls = 0;         // Granted, Withdrawn: reads of the semaphore while requested
  std::size_t reads = 0;         // reads that checked it before this line
  model::Nanoseconds held = 0;   // Released: since the grant
};
// The power unit's own firmware on bus 6 during the call (the line is the part within the call).
struct PowerUnitBusLine {
  model::BusWindow window;
};
struct TrafficLine;
struct PollLoop {
  std::vector<TrafficLine> pattern;  // one round of the loop, as it first ran
  std::size_t count;                 // rounds
  model::Nanoseconds waited;         // in MicroDelay over all rounds
  bool endedWithCall;                // nothing else came before the call returned
};

using LineDetail = std::variant<RegisterAccessLine, AddressOnlyLine, model::SidebandMessage, FirmwareRun,
                                model::BusCollision, WaitRun, SemaphoreStep, PowerUnitBusLine, PollLoop>;

struct TrafficLine {
  model::Nanoseconds at;   // virtual time
  model::Nanoseconds end;  // of the transaction or the wait; `at` for a message
  TrafficKind kind;
  LineDetail detail;
};

// Equal for lines that show the same thing (a wait: any wait; a poll loop:
// the same pattern the same number of times), whatever their time.
std::uint64_t lineKey(const TrafficLine &line);

// "bus 6 6E w 2B := 1E ACK", "wait 50.3 us", "3000 rounds of (...) over 30.1 ms, ...".
std::string lineText(const TrafficLine &line);
// The same line for scripts, with "kind" and "offset_ns" from the call's start.
nlohmann::json lineJson(const TrafficLine &line, model::Nanoseconds callBegin);

// "bus 6 6E w 2B := 1E ACK", "bus 6 6E r 00 -> 2B ACK" (three address digits for a 10-bit device).
std::string registerAccessText(const model::RegisterAccess &access, bool tenBit);
// "bus 6 6E w (address only) NACK": a segment that carried no byte.
std::string addressOnlyText(const model::I2cTransaction &segment);

// A time in microseconds: "12.345 us".
std::string microseconds(model::Nanoseconds ns);

}  // namespace platsim
