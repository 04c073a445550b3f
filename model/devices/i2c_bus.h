// One I2C bus: START, repeated START, STOP and NACK, and the devices at their
// 7-bit or 10-bit addresses (a 10-bit device answers only a 10-bit address
// phase with its address, a 7-bit one only a 7-bit phase). Every byte on the
// wire passes one trace point; each addressed segment is recorded as an
// I2cTransaction when it ends. A START made while another master drives the
// bus loses the arbitration: the segment is not acknowledged and reaches no
// device; a transaction that overlaps the other master's use is recorded as
// a collision.
#pragma once
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "model/core/trace.h"
#include "model/devices/i2c_device.h"

namespace model {

// Another master on the bus (the power unit's firmware on bus 6).
class OtherBusMaster {
 public:
  [[nodiscard]] virtual bool usesBusBetween(Nanoseconds start, Nanoseconds end) const = 0;

 protected:
  ~OtherBusMaster() = default;
};

// Sees every addressed segment of a bus as it ends, whatever the trace
// keeps: a judge of the traffic, never a participant in it.
class I2cSegmentObserver {
 public:
  virtual void segmentEnded(const I2cTransaction &segment) = 0;

 protected:
  ~I2cSegmentObserver() = default;
};

struct I2cTarget {
  std::uint16_t address;
  bool tenBit = false;
  auto operator<=>(const I2cTarget &) const = default;
};

class I2cBus {
 public:
  I2cBus(unsigned number, Trace &trace) : number_(number), trace_(trace) {}

  void attach(I2cTarget target, std::shared_ptr<I2cDevice> device);
  // A device that answers every 7-bit address no attached device has.
  void attachAtEveryOtherAddress(std::shared_ptr<I2cDevice> device) { everyOtherAddress_ = std::move(device); }
  void setOtherMaster(const OtherBusMaster *master) { otherMaster_ = master; }
  // Side interface: one observer, or none (nullptr).
  void setObserver(I2cSegmentObserver *observer) { observer_ = observer; }
  [[nodiscard]] unsigned number() const { return number_; }

  // Fault knob: from `from` on, something holds SCL low and the bus never moves again.
  void holdClockLow(Nanoseconds from);
  [[nodiscard]] bool clockHeldLowAt(Nanoseconds at) const { return heldLowFrom_ && at >= *heldLowFrom_; }

  // Master side. `conditionAt` is when the START or repeated START began,
  // `at` when the addressed device answers.
  I2cAck start(I2cTarget target, I2cDirection direction, Nanoseconds conditionAt, Nanoseconds at);
  I2cAck write(std::uint8_t byte, Nanoseconds at);
  std::optional<std::uint8_t> read(Nanoseconds at);
  // How long the addressed device stretches the clock before the next byte it sends.
  Nanoseconds readStretch(Nanoseconds at);
  void stop(Nanoseconds at);

 private:
  struct Segment {
    I2cTarget target;
    I2cDirection direction;
    I2cDevice *device;
    std::vector<std::uint8_t> bytes;
    bool acked;
    Nanoseconds start;
  };
  void carry(std::uint8_t byte, I2cAck ack);  // the one trace point of every byte
  void endSegment(Nanoseconds at);

  unsigned number_;
  Trace &trace_;
  std::map<I2cTarget, std::shared_ptr<I2cDevice>> devices_;
  std::shared_ptr<I2cDevice> everyOtherAddress_;
  const OtherBusMaster *otherMaster_ = nullptr;
  I2cSegmentObserver *observer_ = nullptr;
  std::optional<Nanoseconds> heldLowFrom_;
  std::optional<Segment> segment_;
  std::optional<Nanoseconds> transactionStart_;  // the first START before the STOP
};

}  // namespace model
