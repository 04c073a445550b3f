/*
 * Carries I2C transfers to a register array: start decides whether a pointer byte is due, write
 * takes that byte and then data, and read returns data. Both data paths step the same pointer,
 * which survives a stop, so a read can follow the write that set it.
 */
#include "model/devices/register_file_device.h"

namespace model {

RegisterBehaviour eventRegister(std::uint8_t reg, std::optional<std::uint8_t> arriving) {
  return {.writeOneToClear = 0xFF,
          .onRead = [reg, arriving](RegisterFileDevice &device, std::uint8_t stored, Nanoseconds) mutable {
            // The stored byte was fetched before the poke, so this read still returns the old
            // bits. Emptying the captured value keeps later reads from raising the events again.
            if (arriving) {
              device.poke(reg, static_cast<std::uint8_t>(stored | *arriving));
              arriving.reset();
            }
            return stored;
          }};
}

RegisterBehaviour readsBit7Set(bool set) {
  if (!set) return {};
  return {.onRead = [](RegisterFileDevice &, std::uint8_t stored, Nanoseconds) {
    return static_cast<std::uint8_t>(stored | 0x80);
  }};
}

I2cAck RegisterFileDevice::start(I2cDirection direction, Nanoseconds at) {
  if (!responding_ || (refusingReads_ && direction == I2cDirection::Read)) return I2cAck::Nack;
  addressedAt_ = at;
  expectPointer_ = direction == I2cDirection::Write;
  return I2cAck::Ack;
}

I2cAck RegisterFileDevice::write(std::uint8_t byte, Nanoseconds at) {
  if (refusingBytes_) return I2cAck::Nack;
  if (expectPointer_) {
    pointer_ = byte;
    expectPointer_ = false;
    return I2cAck::Ack;
  }
  if (refusingValues_) return I2cAck::Nack;
  // The pointer moves even if the byte is then refused by accepts, and wraps from 0xFF to 0x00.
  const std::uint8_t reg = pointer_++;
  const RegisterBehaviour &b = behaviours_[reg];
  if (b.accepts && !b.accepts(byte, at)) return I2cAck::Ack;
  const std::uint8_t old = registers_[reg];
  const std::uint8_t plain = static_cast<std::uint8_t>(~(b.readOnly | b.writeOneToClear));
  // Read-only wins where both masks name a bit. With all bits write-1-to-clear, an old 0x07 and a
  // written 0x02 leave 0x05.
  const std::uint8_t cleared = static_cast<std::uint8_t>(old & b.writeOneToClear & ~b.readOnly & ~byte);
  registers_[reg] = static_cast<std::uint8_t>((old & b.readOnly) | cleared | (byte & plain));
  if (b.onWrite) b.onWrite(*this, byte, at);
  return I2cAck::Ack;
}

std::optional<std::uint8_t> RegisterFileDevice::read(Nanoseconds at) {
  // Returns before the pointer moves, so the register is not skipped.
  if (stretchingReads_) return std::nullopt;
  const std::uint8_t reg = pointer_++;
  const RegisterBehaviour &b = behaviours_[reg];
  return b.onRead ? b.onRead(*this, registers_[reg], at) : registers_[reg];
}

void RegisterFileDevice::stop(Nanoseconds) { expectPointer_ = false; }

}  // namespace model
