// An I2C device with 256 byte registers: the first byte written after the
// address sets the register pointer; further bytes are written, or read, at
// the pointer, which then moves on by one. Each register may declare what a
// read or a write of it does. Tests and device models reach the registers
// through the side interface (peek, poke, behaviours), never through the bus.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "model/devices/i2c_device.h"

namespace model {

class RegisterFileDevice;

struct RegisterBehaviour {
  std::uint8_t readOnly = 0;         // bits a write leaves as they are
  std::uint8_t writeOneToClear = 0;  // bits a written 1 clears and a written 0 keeps
  // Whether the device takes a written byte at all; a refused byte is
  // acknowledged on the wire and changes nothing. Unset: every byte is taken.
  std::function<bool(std::uint8_t written, Nanoseconds at)> accepts;
  // After the register took a write: the byte as written on the wire.
  std::function<void(RegisterFileDevice &, std::uint8_t written, Nanoseconds at)> onWrite;
  // What a read returns, from the stored value and the time of the read.
  std::function<std::uint8_t(RegisterFileDevice &, std::uint8_t stored, Nanoseconds at)> onRead;
};

// A write-1-to-clear event register. Events that arrive on their own time
// (`arriving`, if any) are raised once, right after the first read of it: so
// between a driver's read of the register and its write-back.
RegisterBehaviour eventRegister(std::uint8_t reg, std::optional<std::uint8_t> arriving);

// A register that reads back with bit 7 set, whatever was written, when
// `set`; a plain register otherwise.
RegisterBehaviour readsBit7Set(bool set);

class RegisterFileDevice : public I2cDevice {
 public:
  // Side interface.
  [[nodiscard]] std::uint8_t peek(std::uint8_t reg) const { return registers_[reg]; }
  void poke(std::uint8_t reg, std::uint8_t value) { registers_[reg] = value; }
  void define(std::uint8_t reg, RegisterBehaviour behaviour) { behaviours_[reg] = std::move(behaviour); }
  // A silent device does not acknowledge its address.
  void setResponding(bool responding) { responding_ = responding; }
  // A device that refuses every written byte after the address.
  void setRefusingBytes(bool refusing) { refusingBytes_ = refusing; }
  // Acknowledges the register number of a write but not the value after it,
  // as a device whose registers are locked against writes does.
  void setRefusingValues(bool refusing) { refusingValues_ = refusing; }
  // A device that does not acknowledge its address for a read (busy), while
  // it still takes writes.
  void setRefusingReads(bool refusing) { refusingReads_ = refusing; }
  // A device that holds the clock low for good when asked for a byte.
  void setStretchingReads(bool stretching) { stretchingReads_ = stretching; }
  // A device that stretches the clock this long before each byte it sends (0: not at all).
  void setReadStretch(Nanoseconds stretch) { readStretch_ = stretch; }
  [[nodiscard]] std::uint8_t pointer() const { return pointer_; }
  // When the device last answered its address: the start of the transfer now on the wire.
  [[nodiscard]] Nanoseconds addressedAt() const { return addressedAt_; }

  I2cAck start(I2cDirection direction, Nanoseconds at) override;
  I2cAck write(std::uint8_t byte, Nanoseconds at) override;
  std::optional<std::uint8_t> read(Nanoseconds at) override;
  Nanoseconds readStretch(Nanoseconds) override { return readStretch_; }
  void stop(Nanoseconds at) override;

 private:
  std::array<std::uint8_t, 256> registers_{};
  std::array<RegisterBehaviour, 256> behaviours_{};
  std::uint8_t pointer_ = 0;
  Nanoseconds addressedAt_ = 0;
  bool expectPointer_ = false;  // the next written byte sets the pointer
  bool responding_ = true;
  bool refusingBytes_ = false;
  bool refusingValues_ = false;
  bool refusingReads_ = false;
  bool stretchingReads_ = false;
  Nanoseconds readStretch_ = 0;
};

}  // namespace model
