// One PMIC call's traffic, gathered record by record as the call runs: its
// I2C register accesses, its sideband messages, its firmware calls, any
// collision with the power unit's own use of bus 6, the steps of the PMIC
// bus semaphore and its delays; in time order (the begin of an I2C access),
// poll loops folded, and what went wrong underneath the call counted.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/devices/power_unit.h"
#include "tools/platsim/poll_folding.h"
#include "tools/platsim/traffic_line.h"

namespace platsim {

// What failed inside a call, whatever the call returned.
struct CallFailures {
  std::size_t nacks = 0;              // an address or a byte not acknowledged by the device
  std::size_t arbitrationLosses = 0;  // an address lost to the power unit driving bus 6
  std::size_t collisions = 0;         // a transaction while the power unit used the bus
  std::size_t semaphoreTimeouts = 0;  // a semaphore request withdrawn ungranted
  std::size_t pollTimeouts = 0;       // a status poll given up with its reading unchanged
  std::size_t fifoTimeouts = 0;       // an I2C controller's FIFO wait given up (no receive data, no room, no drain)
  std::size_t resetRequests = 0;      // writes to the platform reset port
  [[nodiscard]] bool any() const;
};
// "1 NACK, 2 collisions with the power unit"; empty when nothing failed.
std::string failuresText(const CallFailures &failures);
nlohmann::json failuresJson(const CallFailures &failures);

class CallTraffic {
 public:
  explicit CallTraffic(const model::PowerUnit &powerUnit) : powerUnit_(powerUnit) {}

  // Every record the call caused, in order; one that another line stands for is not `shown`.
  void add(const model::TraceRecord &record, bool shown = true);
  // A primitive access, the commonest record: it only ends a run of firmware calls.
  void accessed() {
    if (firmwareRun_) endFirmwareRun();
  }
  // A line made elsewhere from the records: a wait or a step of the semaphore.
  void addLine(TrafficLine line);

  struct Result {
    std::vector<TrafficLine> lines;
    CallFailures failures;
  };
  Result finish();

 private:
  // Lines come out of order (an I2C access is recorded at its end, after the
  // waits it spanned); the last this many are held back to be put in order,
  // far more than one transaction makes.
  static constexpr std::size_t kReorderWindow = 4096;
  void i2cSegment(const model::I2cTransaction &segment);
  void endFirmwareRun();
  void release(std::size_t count);
  void countFailure(const TrafficLine &line);

  const model::PowerUnit &powerUnit_;
  std::vector<model::BusWindow> powerUnitWindows_;
  std::optional<model::I2cTransaction> pendingWrite_;  // a register address alone: a read may follow
  std::optional<FirmwareRun> firmwareRun_;
  model::Nanoseconds firmwareAt_ = 0;
  std::deque<TrafficLine> unordered_;
  LineFolder folder_;
  CallFailures failures_;
};

}  // namespace platsim
