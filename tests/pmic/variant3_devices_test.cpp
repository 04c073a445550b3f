// The variant-3 device models on their own, addressed as the bus addresses
// them: the indirect window, the measurement and its completion flag, and a
// refused register.
#include <gtest/gtest.h>

#include <optional>

#include "model/devices/variant3_board.h"

namespace {

using model::I2cAck;
using model::I2cDevice;
using model::I2cDirection;
using model::Nanoseconds;

constexpr Nanoseconds kMillisecond = 1'000'000;

// Sends START, the register byte and the value, all at the one time given. The first Nack skips
// the bytes after it and is what the caller gets; STOP is sent in either case, so the next
// transaction starts fresh.
I2cAck writeRegister(I2cDevice &device, std::uint8_t reg, std::uint8_t value, Nanoseconds at) {
  I2cAck ack = device.start(I2cDirection::Write, at);
  if (ack == I2cAck::Ack) ack = device.write(reg, at);
  if (ack == I2cAck::Ack) ack = device.write(value, at);
  device.stop(at);
  return ack;
}

// Selects the register with a write, then turns to reading by a second START with no STOP between.
// A refused address or register byte gives nullopt, which keeps a refusal distinct from a register
// that reads 0x00.
std::optional<std::uint8_t> readRegister(I2cDevice &device, std::uint8_t reg, Nanoseconds at) {
  if (device.start(I2cDirection::Write, at) != I2cAck::Ack || device.write(reg, at) != I2cAck::Ack) {
    device.stop(at);
    return std::nullopt;
  }
  device.start(I2cDirection::Read, at);
  const auto byte = device.read(at);
  device.stop(at);
  return byte;
}

class Variant3Devices : public ::testing::Test {
 protected:
  // Call this before using the pointers: they stay null until the loop finds their bus addresses
  // among the devices in the machine. They do not own the devices, so they are good only as long
  // as the machine keeps them.
  void build(model::Variant3BoardConfig config) {
    board = model::Variant3Board::attach(machine, config);
    for (const auto &d : machine.devices) {
      if (d.address == 0x6E) primary = d.device.get();
      if (d.address == 0x5E) secondary = d.device.get();
      if (d.address == 0x4F) companion = d.device.get();
    }
  }
  model::MachineConfig machine;
  model::Variant3Board board;
  I2cDevice *primary = nullptr;
  I2cDevice *secondary = nullptr;
  I2cDevice *companion = nullptr;
};

TEST_F(Variant3Devices, WindowReachesTheInnerRegistersOnlyThroughItsTarget) {
  model::Variant3BoardConfig config;
  config.pmic.inner = {{0x05, 0x3C}};
  build(config);
  // Register 0x26 holds the inner address, 0x25 the target and 0x24 the command: 0x02 fetches into
  // 0x28, 0x01 stores from 0x27. The address set here still applies once the target is chosen
  // below.
  writeRegister(*secondary, 0x26, 0x05, 0);
  writeRegister(*secondary, 0x24, 0x02, 0);  // no target selected yet
  EXPECT_EQ(readRegister(*secondary, 0x28, 0), 0x00);

  writeRegister(*secondary, 0x25, 0x6B, 0);
  writeRegister(*secondary, 0x24, 0x02, 0);
  EXPECT_EQ(readRegister(*secondary, 0x28, 0), 0x3C);
  EXPECT_EQ(readRegister(*secondary, 0x24, 0), 0x00);  // the command has run

  writeRegister(*secondary, 0x27, 0x81, 0);
  EXPECT_EQ(board.pmic->inner().peek(0x05), 0x3C);  // nothing moves before the command
  writeRegister(*secondary, 0x24, 0x01, 0);
  EXPECT_EQ(board.pmic->inner().peek(0x05), 0x81);
}

TEST_F(Variant3Devices, MeasurementSetsTheFlagAndTheResultWhenDone) {
  model::Variant3BoardConfig config;
  config.companion.measurementTime = 3 * kMillisecond;
  config.companion.range = 5;
  config.companion.code = 0xABC;
  build(config);
  writeRegister(*companion, 0x02, 0x10, 1 * kMillisecond);
  EXPECT_EQ(readRegister(*primary, 0x08, 3 * kMillisecond), 0x00);
  EXPECT_EQ(readRegister(*companion, 0x06, 3 * kMillisecond), 0x00);
  // The first run began at 1 ms and ends at 4 ms. A restart here would move the end to 6 ms, and
  // the checks at 4 ms would fail.
  writeRegister(*companion, 0x02, 0x10, 3 * kMillisecond);  // ignored: one is running
  EXPECT_EQ(readRegister(*primary, 0x08, 4 * kMillisecond), 0x02);
  // The range fills the high nibble and the code's top four bits the low one: 5 and 0xABC give
  // 0x5A, then 0xBC.
  EXPECT_EQ(readRegister(*companion, 0x06, 4 * kMillisecond), 0x5A);
  EXPECT_EQ(readRegister(*companion, 0x07, 4 * kMillisecond), 0xBC);
  writeRegister(*primary, 0x08, 0xFF, 5 * kMillisecond);
  EXPECT_EQ(readRegister(*primary, 0x08, 5 * kMillisecond), 0x00);
}

TEST_F(Variant3Devices, AWriteAfterACompletionClearsOnlyTheBitsItWrites) {
  model::Variant3BoardConfig config;
  config.companion.measurementTime = 1 * kMillisecond;
  build(config);
  writeRegister(*companion, 0x02, 0x10, 0);
  writeRegister(*primary, 0x08, 0xFD, 2 * kMillisecond);  // done before this write, which spares bit 1
  EXPECT_EQ(readRegister(*primary, 0x08, 2 * kMillisecond), 0x02);

  writeRegister(*companion, 0x02, 0x10, 3 * kMillisecond);
  // If the model applied the completion only at the next read, the flag would reappear at 6 ms.
  writeRegister(*primary, 0x08, 0xFF, 5 * kMillisecond);  // done at 4 ms, cleared at 5 ms
  EXPECT_EQ(readRegister(*primary, 0x08, 6 * kMillisecond), 0x00);
}

TEST_F(Variant3Devices, MeasurementWithoutTimeNeverCompletes) {
  model::Variant3BoardConfig config;
  config.companion.measurementTime.reset();
  build(config);
  writeRegister(*companion, 0x02, 0x10, 0);
  EXPECT_EQ(readRegister(*primary, 0x08, 1'000 * kMillisecond), 0x00);
}

TEST_F(Variant3Devices, RefusedRegisterFailsItsTransactionsOnly) {
  build({});
  board.pmic->refusePrimaryRegister(0x20);
  // The Nack comes at the register byte, so the value 0xFF is never sent.
  EXPECT_EQ(writeRegister(*primary, 0x20, 0xFF, 0), I2cAck::Nack);
  EXPECT_EQ(readRegister(*primary, 0x20, 0), std::nullopt);
  EXPECT_EQ(writeRegister(*primary, 0x1E, 0x20, 0), I2cAck::Ack);  // a data byte equal to 0x20 is fine
  EXPECT_EQ(readRegister(*primary, 0x1E, 0), 0x20);
}

}  // namespace
