/*
 * Routes each START to the device at its address and keeps one open segment until the next START
 * or the STOP closes and records it. Bytes go to and from the device chosen at the START and are
 * collected in that segment. The time of the first START outlives repeated STARTs, so that stop
 * can test the whole transaction for a collision.
 */
#include "model/devices/i2c_bus.h"

#include <algorithm>

namespace model {

void I2cBus::attach(I2cTarget target, std::shared_ptr<I2cDevice> device) {
  devices_[target] = std::move(device);
}

// The earliest time wins: held from 500, a later call with 800 changes nothing, while one with 300
// moves the start to 300.
void I2cBus::holdClockLow(Nanoseconds from) { heldLowFrom_ = std::min(from, heldLowFrom_.value_or(from)); }

I2cAck I2cBus::start(I2cTarget target, I2cDirection direction, Nanoseconds conditionAt, Nanoseconds at) {
  // A repeated START closes the previous segment without a stop call to its device.
  if (segment_) endSegment(conditionAt);
  if (!transactionStart_) transactionStart_ = conditionAt;
  I2cDevice *device = nullptr;
  if (auto it = devices_.find(target); it != devices_.end()) {
    device = it->second.get();
  } else if (!target.tenBit) {
    device = everyOtherAddress_.get();
  }
  // Another master driving the bus while this START and address go out wins
  // the arbitration: the address never reaches the device, and the master
  // that lost sees it unacknowledged.
  if (otherMaster_ && otherMaster_->usesBusBetween(conditionAt, at)) device = nullptr;
  const I2cAck ack = device ? device->start(direction, at) : I2cAck::Nack;
  // Opened even when no device answered, so that an unanswered address is recorded too.
  segment_ = Segment{target, direction, device, {}, ack == I2cAck::Ack, conditionAt};
  return ack;
}

I2cAck I2cBus::write(std::uint8_t byte, Nanoseconds at) {
  const I2cAck ack = segment_ && segment_->device ? segment_->device->write(byte, at) : I2cAck::Nack;
  carry(byte, ack);
  return ack;
}

std::optional<std::uint8_t> I2cBus::read(Nanoseconds at) {
  // Nobody drives SDA: the pull-up reads as 0xFF.
  const auto byte = segment_ && segment_->device ? segment_->device->read(at) : std::optional<std::uint8_t>{0xFF};
  if (!byte) {
    // No byte from the device means that the clock is stuck from here on, for the whole bus.
    holdClockLow(at);
    return std::nullopt;
  }
  carry(*byte, I2cAck::Ack);
  return byte;
}

Nanoseconds I2cBus::readStretch(Nanoseconds at) {
  return segment_ && segment_->device ? segment_->device->readStretch(at) : 0;
}

void I2cBus::stop(Nanoseconds at) {
  if (segment_) {
    if (segment_->device) segment_->device->stop(at);
    endSegment(at);
  }
  if (transactionStart_ && otherMaster_ && otherMaster_->usesBusBetween(*transactionStart_, at))
    trace_.record(at, BusCollision{number_, *transactionStart_, at});
  transactionStart_.reset();
}

void I2cBus::carry(std::uint8_t byte, I2cAck ack) {
  if (!segment_) return;
  segment_->bytes.push_back(byte);
  if (ack == I2cAck::Nack) segment_->acked = false;
}

void I2cBus::endSegment(Nanoseconds at) {
  const Segment &s = *segment_;
  I2cTransaction segment{number_, s.target.address, s.direction == I2cDirection::Read, s.bytes, s.acked,
                         s.start, at, s.target.tenBit};
  if (observer_) observer_->segmentEnded(segment);
  // The observer has to run first, as this move empties the record.
  trace_.record(at, std::move(segment));
  segment_.reset();
}

}  // namespace model
