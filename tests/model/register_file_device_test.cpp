/*
 * Plays the I2C master against a bare register device, one START, byte or STOP at a time, with no
 * controller or platform between. Registers are preset with poke and checked with peek or bus
 * reads. Each bus call carries its own time in nanoseconds, so a test picks the moment without a
 * clock.
 */
#include <gtest/gtest.h>

#include "model/devices/register_file_device.h"

namespace {

using model::I2cAck;
using model::I2cDirection;

TEST(RegisterFileDevice, FirstWrittenByteSetsThePointerAndTransfersMoveIt) {
  model::RegisterFileDevice d;
  d.poke(0x11, 0xAA);
  EXPECT_EQ(d.start(I2cDirection::Write, 0), I2cAck::Ack);
  EXPECT_EQ(d.write(0x10, 0), I2cAck::Ack);
  EXPECT_EQ(d.write(0x01, 0), I2cAck::Ack);
  EXPECT_EQ(d.peek(0x10), 0x01);
  EXPECT_EQ(d.start(I2cDirection::Write, 0), I2cAck::Ack);  // repeated START, pointer set anew
  // The pointer already stands at 0x11 here; taken as data, this byte would overwrite the 0xAA
  // read below.
  d.write(0x11, 0);
  d.start(I2cDirection::Read, 0);
  EXPECT_EQ(d.read(0), std::optional<std::uint8_t>{0xAA});
  EXPECT_EQ(d.pointer(), 0x12);
  d.stop(0);
}

TEST(RegisterFileDevice, BehavioursShapeReadsAndWrites) {
  model::RegisterFileDevice d;
  d.poke(0x20, 0xF0);
  d.define(0x20, {.readOnly = 0xC0, .writeOneToClear = 0x30});
  int sideEffects = 0;
  d.define(0x21, {.onWrite = [&](model::RegisterFileDevice &self, std::uint8_t v, model::Nanoseconds) {
                    sideEffects++;
                    self.poke(0x22, static_cast<std::uint8_t>(v + 1));
                  }});
  // A conversion that finishes 1 ms after time 0.
  d.define(0x23, {.onRead = [](model::RegisterFileDevice &, std::uint8_t stored, model::Nanoseconds at) {
                    return static_cast<std::uint8_t>(at >= 1'000'000 ? stored : 0x80);
                  }});
  d.poke(0x23, 0x42);
  d.start(I2cDirection::Write, 0);
  d.write(0x20, 0);
  d.write(0x1F, 0);  // RO 11, W1C 11 (01 cleared: 0x10), plain 1111 written
  // The pointer has moved on to 0x21, so its hook runs and leaves 0x07 + 1 in 0x22.
  d.write(0x07, 0);
  EXPECT_EQ(d.peek(0x20), 0xC0 | 0x20 | 0x0F);
  EXPECT_EQ(sideEffects, 1);
  EXPECT_EQ(d.peek(0x22), 0x08);
  d.start(I2cDirection::Write, 0);
  d.write(0x23, 0);
  d.start(I2cDirection::Read, 0);
  EXPECT_EQ(d.read(999'999), std::optional<std::uint8_t>{0x80});
  // The read moved the pointer past 0x23, so it must be set again.
  d.start(I2cDirection::Write, 0);
  d.write(0x23, 0);
  d.start(I2cDirection::Read, 0);
  EXPECT_EQ(d.read(1'000'000), std::optional<std::uint8_t>{0x42});
}

TEST(RegisterFileDevice, FaultKnobs) {
  model::RegisterFileDevice d;
  d.setResponding(false);
  EXPECT_EQ(d.start(I2cDirection::Write, 0), I2cAck::Nack);
  d.setResponding(true);
  // The address is still acknowledged; only the bytes after it are refused.
  d.setRefusingBytes(true);
  EXPECT_EQ(d.start(I2cDirection::Write, 0), I2cAck::Ack);
  EXPECT_EQ(d.write(0x01, 0), I2cAck::Nack);
  d.setStretchingReads(true);
  EXPECT_EQ(d.read(0), std::nullopt);
}

}  // namespace
