// Every addressed I2C segment of the operation in progress, on every bus, as
// the bus saw it end: the evidence the traffic judges read, whatever the
// trace keeps of a long operation.
#pragma once
#include <vector>

#include "model/devices/machine.h"

namespace model {

class WireLog final : public I2cSegmentObserver {
 public:
  explicit WireLog(Machine &machine) : machine_(machine) {
    for (unsigned bus = 0; bus < kI2cBusCount; bus++) machine_.i2cBus(bus).setObserver(this);
  }
  ~WireLog() {
    for (unsigned bus = 0; bus < kI2cBusCount; bus++) machine_.i2cBus(bus).setObserver(nullptr);
  }
  WireLog(const WireLog &) = delete;
  WireLog &operator=(const WireLog &) = delete;

  void segmentEnded(const I2cTransaction &segment) override { segments_.push_back(segment); }
  [[nodiscard]] const std::vector<I2cTransaction> &segments() const { return segments_; }
  void clear() { segments_.clear(); }

 private:
  Machine &machine_;
  std::vector<I2cTransaction> segments_;
};

}  // namespace model
