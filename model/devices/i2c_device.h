// A slave device on an I2C bus. It knows nothing of the bus: the bus tells it
// it was addressed, hands it written bytes, asks it for bytes to send and
// tells it of the STOP. Times are the wire times of the events.
#pragma once
#include <cstdint>
#include <optional>

#include "model/core/clock.h"

namespace model {

enum class I2cAck { Ack, Nack };
enum class I2cDirection { Write, Read };

class I2cDevice {
 public:
  virtual ~I2cDevice() = default;
  // Addressed after a START or a repeated START.
  virtual I2cAck start(I2cDirection direction, Nanoseconds at) = 0;
  virtual I2cAck write(std::uint8_t byte, Nanoseconds at) = 0;
  // The byte the device drives, or nothing when it holds the clock low for good.
  virtual std::optional<std::uint8_t> read(Nanoseconds at) = 0;
  // How long the device stretches the clock before it drives the byte a
  // read asks for next (0: not at all); read() follows once that has passed.
  virtual Nanoseconds readStretch(Nanoseconds at) {
    (void)at;
    return 0;
  }
  virtual void stop(Nanoseconds at) = 0;
};

}  // namespace model
