// The I2C controller model driven register by register: wire timing, FIFOs,
// repeated START, NACK and abort, enable latency.
#include <gtest/gtest.h>

#include "model/devices/machine.h"
#include "model/devices/register_file_device.h"

namespace {

using model::AddressSpace;
using model::Nanoseconds;

constexpr std::uint64_t kBase = 0xFE920000;  // bus 1

class I2cControllerModel : public ::testing::Test {
 protected:
  model::Clock clock;
  model::Trace trace;
  std::shared_ptr<model::RegisterFileDevice> device = std::make_shared<model::RegisterFileDevice>();
  std::unique_ptr<model::Machine> machine;

  void build(model::MachineConfig config = {}) {
    config.i2c[1].function = {model::ControllerCondition::Visible, true, kBase, 0};
    config.devices.push_back({1, 0x30, device});
    machine = std::make_unique<model::Machine>(config, clock, trace);
    // Fast mode, 113 + 206 counts; target 0x30; enabled.
    const std::pair<std::uint64_t, std::uint32_t> setup[] = {{0x1C, 0x71}, {0x20, 0xCE}, {0x00, 0x65}, {0x04, 0x30}, {0x6C, 1}};
    for (const auto &[offset, value] : setup) write(offset, value);
    clock.advance(10'000);
  }
  std::uint32_t read(std::uint64_t offset) { return machine->read(AddressSpace::Memory, 32, kBase + offset); }
  void write(std::uint64_t offset, std::uint32_t value) { machine->write(AddressSpace::Memory, 32, kBase + offset, value); }
  void run(Nanoseconds t) {
    clock.advance(t);
    machine->catchUp();
  }
  Nanoseconds cells(std::uint64_t n) { return machine->i2cController(1).wireTime(n); }
};

TEST_F(I2cControllerModel, BitCellIsTheProgrammedCountsAtTheControllerClock) {
  build();
  EXPECT_EQ(cells(1'000'000), (1'000'000ull * 319 * 1'000'000'000 + 132'999'999) / 133'000'000);
}

TEST_F(I2cControllerModel, RegisterReadShiftsAtTheBusRateWithARepeatedStart) {
  device->poke(0x05, 0xB7);
  build();
  const Nanoseconds begin = clock.now();
  write(0x10, 0x405);
  write(0x10, 0x300);
  EXPECT_EQ(read(0x74), 2u);  // both still queued
  run(200'000);
  EXPECT_EQ(read(0x70) & 0x08, 0x08u);  // received
  EXPECT_EQ(read(0x10), 0xB7u);
  EXPECT_EQ(read(0x70) & 0x21, 0u);     // idle again
  const auto t = trace.all<model::I2cTransaction>();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_FALSE(t[0].read);
  EXPECT_TRUE(t[1].read);
  EXPECT_EQ(t[1].bytes, std::vector<std::uint8_t>{0xB7});
  // START, address, byte, repeated START, address, byte, STOP
  const Nanoseconds firstStart = begin;  // the START begins as the first command is written
  EXPECT_EQ(t[0].start, firstStart);
  EXPECT_EQ(t[0].end, firstStart + cells(1) + 2 * cells(9));
  EXPECT_EQ(t[1].start, t[0].end);
  EXPECT_EQ(t[1].end, t[1].start + 3 * cells(1) + 2 * cells(9) - cells(1));
}

TEST_F(I2cControllerModel, CommandLeavesTheFifoWhenItsByteBeginsAndTheMasterHoldsWithoutStop) {
  build();
  const Nanoseconds begin = clock.now();
  write(0x10, 0x405);
  run(cells(10) - 400);  // START and address not yet over
  EXPECT_EQ(read(0x74), 1u);
  run(1'000);
  EXPECT_EQ(read(0x74), 0u);
  run(100'000);
  EXPECT_EQ(read(0x70) & 0x20, 0x20u);  // holding the bus: no STOP was asked for
  EXPECT_TRUE(trace.all<model::I2cTransaction>().empty());
  write(0x10, 0x299);  // same direction: no repeated START
  run(100'000);
  const auto t = trace.all<model::I2cTransaction>();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].bytes, (std::vector<std::uint8_t>{0x05, 0x99}));
  EXPECT_EQ(device->peek(0x05), 0x99);
  EXPECT_GT(t[0].end - begin, 100'000u);
}

TEST_F(I2cControllerModel, NackRaisesAbortFlushesAndDropsCommandsUntilCleared) {
  device->setResponding(false);
  build();
  write(0x10, 0x405);
  write(0x10, 0x300);
  run(100'000);
  EXPECT_EQ(read(0x34) & 0x40, 0x40u);
  EXPECT_EQ(read(0x80) & 0x1, 0x1u);  // address not acknowledged
  EXPECT_EQ(read(0x74), 0u);
  write(0x10, 0x405);
  EXPECT_EQ(read(0x74), 0u);          // dropped while the abort stands
  read(0x54);
  EXPECT_EQ(read(0x34) & 0x40, 0u);
  write(0x10, 0x405);
  EXPECT_EQ(read(0x74), 1u);
  const auto t = trace.all<model::I2cTransaction>();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_FALSE(t[0].acked);
}

TEST_F(I2cControllerModel, EnableAndDisableShowAfterTheirLatency) {
  model::MachineConfig config;
  config.i2c[1].controller.enableLatency = 7'000;
  config.i2c[1].controller.disableLatency = 3'000;
  build(config);
  write(0x6C, 0);
  run(2'000);
  EXPECT_EQ(read(0x9C), 1u);
  run(1'000);
  EXPECT_EQ(read(0x9C), 0u);
  write(0x1C, 0x80);  // taken while disabled
  write(0x6C, 1);
  run(6'000);
  EXPECT_EQ(read(0x9C), 0u);
  run(1'000);
  EXPECT_EQ(read(0x9C), 1u);
  write(0x1C, 0x90);  // ignored while enabled
  EXPECT_EQ(read(0x1C), 0x80u);
}

TEST_F(I2cControllerModel, TransmitFifoHasItsDepthAndAStuckBusKeepsItFull) {
  build();
  machine->i2cBus(1).holdClockLow(0);
  for (unsigned i = 0; i < 64; i++) write(0x10, 0x100);
  EXPECT_EQ(read(0x70) & 0x2, 0u);  // full
  write(0x10, 0x100);
  EXPECT_EQ(read(0x74), 64u);
  EXPECT_EQ(read(0x34) & 0x8, 0x8u);  // overflow flagged
  run(10'000'000);
  EXPECT_EQ(read(0x74), 64u);
  EXPECT_EQ(read(0x70) & 0x20, 0x20u);
}

// A FIFO that jams after one command: that command still goes out, the next
// one is lost, and the FIFO reads full until the fault is taken away.
TEST_F(I2cControllerModel, TransmitFifoFullAfterItsCountLosesTheCommandsBehind) {
  device->poke(0x05, 0xB7);
  model::MachineConfig config;
  config.i2c[1].controller.txFifoFullAfter = 1;
  build(config);
  write(0x10, 0x605);
  EXPECT_EQ(read(0x70) & 0x6, 0u);  // neither room nor empty
  EXPECT_EQ(read(0x74), 64u);
  write(0x10, 0x300);
  EXPECT_EQ(read(0x34) & 0x18, 0x8u);  // overflow flagged, no transmit-empty
  run(200'000);
  EXPECT_EQ(read(0x70) & 0x2F, 0u);  // idle, nothing received, still full
  const auto sent = trace.all<model::I2cTransaction>();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].read);
  EXPECT_EQ(sent[0].bytes, std::vector<std::uint8_t>{0x05});

  auto mended = machine->i2cController(1).config();
  mended.txFifoFullAfter.reset();
  machine->i2cController(1).reconfigure(mended);
  EXPECT_EQ(read(0x70) & 0x6, 0x6u);
  EXPECT_EQ(read(0x74), 0u);
  write(0x10, 0x300);
  run(200'000);
  EXPECT_EQ(read(0x10), 0xB7u);
}

}  // namespace
