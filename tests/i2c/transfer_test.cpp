#include <gtest/gtest.h>

#include "i2c/i2c_transfer.h"
#include "model/devices/register_file_device.h"
#include "tests/support/hardware_fixture.h"
#include "tests/support/timer_waits.h"

namespace {

using model::AccessKind;
using testing_support::HardwareTest;

constexpr std::uint64_t kBase = 0xFE930000;  // bus 2
constexpr std::uint64_t kDataCommand = kBase + 0x10;
constexpr std::uint64_t kClearAbort = kBase + 0x54;
constexpr std::uint64_t kEnable = kBase + 0x6C;
constexpr std::uint64_t kEnableStatus = kBase + 0x9C;

class I2cTransferTest : public HardwareTest {
 protected:
  std::shared_ptr<model::RegisterFileDevice> device = std::make_shared<model::RegisterFileDevice>();

  model::Scenario withDevice() {
    model::Scenario s;
    s.machine.devices.push_back({2, 0x30, device});
    return s;
  }
  std::vector<std::uint64_t> commandsQueued() const {
    std::vector<std::uint64_t> out;
    for (const auto &a : writesIn(kDataCommand, 4)) out.push_back(a.value);
    return out;
  }
  // The driver's waits of at least `from` and shorter than `below`: how many there were.
  std::size_t pacedWaits(model::Nanoseconds below, model::Nanoseconds from = 1'500) {
    std::size_t n = 0;
    for (const auto &w : testing_support::timerWaits(trace(), from)) n += w.end - w.start < below;
    return n;
  }
  // The values written to the enable register, in order.
  std::vector<std::uint64_t> enableWrites() const {
    std::vector<std::uint64_t> out;
    for (const auto &a : writesIn(kEnable, 4)) out.push_back(a.value);
    return out;
  }
  // Reads of the clear register of the given width.
  std::size_t abortClears(unsigned width) const {
    std::size_t n = 0;
    for (const auto &a : accesses()) n += a.address == kClearAbort && a.kind == AccessKind::MmioRead && a.width == width;
    return n;
  }
};

TEST_F(I2cTransferTest, CommandWordCarriesRestartAndStop) {
  struct Case { BOOLEAN restart, stop; std::uint64_t word; };
  for (const Case c : {Case{FALSE, FALSE, 0x5A}, Case{TRUE, FALSE, 0x45A}, Case{FALSE, TRUE, 0x25A},
                       Case{TRUE, TRUE, 0x65A}}) {
    start(withDevice());
    UINT8 byte = 0x5A;
    EXPECT_EQ(I2cWriteBytes(2, 0x30, 1, &byte, c.restart, c.stop), EFI_SUCCESS);
    EXPECT_EQ(commandsQueued(), std::vector<std::uint64_t>{c.word});
  }
}

TEST_F(I2cTransferTest, OnlyTheFirstByteIsSentWhateverTheLength) {
  start(withDevice());
  UINT8 bytes[3] = {0x07, 0x99, 0x42};
  ASSERT_EQ(I2cWriteBytes(2, 0x30, 3, bytes, TRUE, FALSE), EFI_SUCCESS);
  ASSERT_EQ(I2cWriteBytes(2, 0x30, 3, bytes + 2, FALSE, TRUE), EFI_SUCCESS);
  platform().clock().advance(1'000'000);
  machine().catchUp();
  const auto t = i2c();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].bytes, (std::vector<std::uint8_t>{0x07, 0x42}));
  EXPECT_TRUE(t[0].acked);
  EXPECT_EQ(device->peek(0x07), 0x42);
}

// The abort's STOP is awaited as well: a caller holding the PMIC bus
// semaphore gives back a bus on which the aborted segment has ended.
TEST_F(I2cTransferTest, AbortDuringTheDrainIsClearedAndReportedOnceItsStopLeftTheWire) {
  device->setResponding(false);  // the address is not acknowledged
  start(withDevice());
  UINT8 byte = 0x07;
  EXPECT_EQ(I2cWriteBytes(2, 0x30, 1, &byte, TRUE, FALSE), EFI_DEVICE_ERROR);
  const model::Nanoseconds returned = now();
  EXPECT_EQ(commandsQueued().size(), 1u);
  EXPECT_EQ(abortClears(16), 1u);
  EXPECT_EQ(enableWrites(), (std::vector<std::uint64_t>{0, 1}))
      << "the initialisation's only: an abort is no reason to stop the controller";
  machine().catchUp();
  const auto t = i2c();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_FALSE(t[0].acked);
  EXPECT_LE(t[0].end, returned);
}

// A device that takes its register number but refuses the data byte after it.
class RefusesDataByte final : public model::I2cDevice {
 public:
  model::I2cAck start(model::I2cDirection, model::Nanoseconds) override {
    bytes_ = 0;
    return model::I2cAck::Ack;
  }
  model::I2cAck write(std::uint8_t, model::Nanoseconds) override {
    return ++bytes_ == 1 ? model::I2cAck::Ack : model::I2cAck::Nack;
  }
  std::optional<std::uint8_t> read(model::Nanoseconds) override { return 0; }
  void stop(model::Nanoseconds) override {}

 private:
  int bytes_ = 0;
};

// A byte that ends the transfer is waited for until the controller is idle:
// the STOP is on the wire when the call returns (so a caller holding the PMIC
// bus semaphore gives back a free bus), and a NACK of that very byte, which
// shows only after the FIFO has emptied, is reported.
TEST_F(I2cTransferTest, AWriteWithStopReturnsOnceTheBusIsIdleAndReportsALastByteNack) {
  for (bool refused : {false, true}) {
    model::Scenario s;
    s.machine.devices.push_back({2, 0x30, refused ? std::shared_ptr<model::I2cDevice>(std::make_shared<RefusesDataByte>())
                                                  : std::shared_ptr<model::I2cDevice>(device)});
    start(s);
    UINT8 reg = 0x07, value = 0x42;
    ASSERT_EQ(I2cWriteBytes(2, 0x30, 1, &reg, TRUE, FALSE), EFI_SUCCESS);
    EXPECT_EQ(I2cWriteBytes(2, 0x30, 1, &value, FALSE, TRUE), refused ? EFI_DEVICE_ERROR : EFI_SUCCESS);
    const model::Nanoseconds returned = now();
    machine().catchUp();
    const auto t = i2c();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_LE(t.back().end, returned) << (refused ? "refused" : "accepted");
    EXPECT_EQ(t.back().acked, !refused);
  }
}

// The STOP of a write that never gets onto the wire (the clock held low once
// the byte has left the FIFO) is awaited with 1024 polls 2 us apart, without
// an error of its own. The controller is then disabled, and its enable status
// awaited 3500 times 10 us; a disable that never shows (the byte still held)
// keeps the controller stopped: the next transaction waits for it only 1024
// polls of 2 us and fails, queueing nothing behind the held byte.
TEST_F(I2cTransferTest, AWriteWhoseStopNeverComesLeavesTheControllerStopped) {
  start(withDevice());
  UINT8 reg = 0x07, value = 0x42;
  ASSERT_EQ(I2cWriteBytes(2, 0x30, 1, &reg, TRUE, FALSE), EFI_SUCCESS);
  machine().i2cBus(2).holdClockLow(now() + 30'000);  // after the value byte is queued and taken
  trace().clear();
  EXPECT_EQ(I2cWriteBytes(2, 0x30, 1, &value, FALSE, TRUE), EFI_SUCCESS);
  const std::size_t drainPolls = count(AccessKind::MmioRead, kBase + 0x74);
  EXPECT_LT(drainPolls, 10u) << "the FIFO drained";
  EXPECT_EQ(count(AccessKind::MmioRead, kBase + 0x70), 1u + 1024u);  // the room test, then the STOP polls
  // One wait after queueing, one per drain poll but the last, one per STOP poll.
  EXPECT_EQ(pacedWaits(5'000), 1u + (drainPolls - 1) + 1024u);
  EXPECT_EQ(enableWrites(), std::vector<std::uint64_t>{0});
  EXPECT_EQ(count(AccessKind::MmioRead, kEnableStatus), 3501u);
  EXPECT_EQ(pacedWaits(15'000, 9'500), 3500u);

  trace().clear();
  const model::Nanoseconds begin = now();
  EXPECT_EQ(I2cWriteBytes(2, 0x30, 1, &reg, TRUE, FALSE), EFI_DEVICE_ERROR);
  EXPECT_TRUE(commandsQueued().empty());
  EXPECT_EQ(count(AccessKind::MmioRead, kEnableStatus), 1025u);
  EXPECT_LT(now() - begin, 5'000'000u);
}

TEST_F(I2cTransferTest, AbortBeforeQueueingIsClearedAndNothingIsQueued) {
  device->setRefusingBytes(true);  // address acknowledged, the register byte not
  start(withDevice());
  UINT8 byte = 0x07;
  ASSERT_EQ(I2cWriteBytes(2, 0x30, 1, &byte, TRUE, FALSE), EFI_SUCCESS);  // left the FIFO before the NACK
  platform().clock().advance(100'000);
  trace().clear();
  EXPECT_EQ(I2cWriteBytes(2, 0x30, 1, &byte, FALSE, TRUE), EFI_DEVICE_ERROR);
  EXPECT_TRUE(commandsQueued().empty());
  EXPECT_EQ(abortClears(32), 1u);
}

TEST_F(I2cTransferTest, FifoThatNeverDrainsIsNotReported) {
  start(withDevice());
  machine().i2cBus(2).holdClockLow(0);
  UINT8 byte = 0x07;
  const auto begin = now();
  EXPECT_EQ(I2cWriteBytes(2, 0x30, 1, &byte, TRUE, FALSE), EFI_SUCCESS);
  EXPECT_EQ(count(AccessKind::MmioRead, kBase + 0x74), 1024u);
  EXPECT_LT(now() - begin, 20'000'000u);
}

// Choice: no room in the transmit FIFO within 1024 polls is EFI_DEVICE_ERROR.
TEST_F(I2cTransferTest, NoRoomInTheTransmitFifoEndsWithDeviceError) {
  auto s = withDevice();
  s.machine.i2c[2].controller.txFifoDepth = 1;
  start(s);
  machine().i2cBus(2).holdClockLow(0);
  UINT8 byte = 0x07;
  ASSERT_EQ(I2cWriteBytes(2, 0x30, 1, &byte, TRUE, FALSE), EFI_SUCCESS);  // fills the FIFO for good
  trace().clear();
  auto begin = now();
  EXPECT_EQ(I2cWriteBytes(2, 0x30, 1, &byte, FALSE, TRUE), EFI_DEVICE_ERROR);
  EXPECT_TRUE(commandsQueued().empty());
  EXPECT_EQ(count(AccessKind::MmioRead, kBase + 0x70), 1025u);  // 1024 polls and the last test
  // The command left in the FIFO must not run later: the controller is
  // disabled (it stays so while the held bus keeps its transfer going).
  EXPECT_EQ(enableWrites(), std::vector<std::uint64_t>{0});
  EXPECT_LT(now() - begin, 60'000'000u);

  // A read with no room: the same, with the room awaited 10 us at a time.
  start(s);
  machine().i2cBus(2).holdClockLow(0);
  ASSERT_EQ(I2cWriteBytes(2, 0x30, 1, &byte, TRUE, FALSE), EFI_SUCCESS);
  trace().clear();
  begin = now();
  UINT8 buffer = 0xA5;
  EXPECT_EQ(I2cReadBytes(&buffer, TRUE, &buffer + 1), EFI_DEVICE_ERROR);
  EXPECT_TRUE(commandsQueued().empty());
  EXPECT_EQ(buffer, 0xA5);
  EXPECT_LT(now() - begin, 60'000'000u);
  // A read waits for room 10 us at a time, 1024 times, and tests once more.
  EXPECT_EQ(count(AccessKind::MmioRead, kBase + 0x70), 1025u);
  EXPECT_EQ(enableWrites(), std::vector<std::uint64_t>{0});
}

TEST_F(I2cTransferTest, EmptyReadTouchesNothing) {
  start(withDevice());
  UINT8 buffer = 0;
  EXPECT_EQ(I2cReadBytes(&buffer, TRUE, &buffer), EFI_SUCCESS);
  EXPECT_TRUE(accesses().empty());
}

// Choice: reading before any controller is active is an error, with no access.
TEST_F(I2cTransferTest, ReadWithoutActiveControllerTouchesNothing) {
  start(withDevice());
  UINT8 buffer = 0xA5;
  EXPECT_EQ(I2cReadBytes(&buffer, TRUE, &buffer + 1), EFI_DEVICE_ERROR);
  EXPECT_TRUE(accesses().empty());
  EXPECT_EQ(buffer, 0xA5);
}

TEST_F(I2cTransferTest, ReadQueuesOneCommandPerByteAndStoresThemInOrder) {
  for (UINT8 r = 0; r < 4; r++) device->poke(0x10 + r, static_cast<std::uint8_t>(0xC0 + r));
  start(withDevice());
  UINT8 reg = 0x10;
  ASSERT_EQ(I2cWriteBytes(2, 0x30, 1, &reg, TRUE, FALSE), EFI_SUCCESS);
  UINT8 buffer[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(I2cReadBytes(buffer + 1, TRUE, buffer + 5), EFI_SUCCESS);
  EXPECT_EQ(std::vector<UINT8>(buffer, buffer + 6), (std::vector<UINT8>{0xEE, 0xC0, 0xC1, 0xC2, 0xC3, 0xEE}));
  EXPECT_EQ(commandsQueued(), (std::vector<std::uint64_t>{0x410, 0x300, 0x300, 0x300, 0x300}));
}

// Choice: a read whose byte did not arrive is a failed read, EFI_TIMEOUT.
TEST_F(I2cTransferTest, AByteThatNeverArrivesLeavesTheBufferAndIsATimeout) {
  device->setStretchingReads(true);
  start(withDevice());
  UINT8 reg = 0x10;
  ASSERT_EQ(I2cWriteBytes(2, 0x30, 1, &reg, TRUE, FALSE), EFI_SUCCESS);
  trace().clear();
  UINT8 buffer = 0xA5;
  const auto begin = now();
  EXPECT_EQ(I2cReadBytes(&buffer, TRUE, &buffer + 1), EFI_TIMEOUT);
  EXPECT_EQ(buffer, 0xA5);
  EXPECT_EQ(commandsQueued().size(), 1u);
  EXPECT_LT(now() - begin, 60'000'000u);
  // Once the command is queued: 1024 polls for the byte, 2 us apart; then the
  // controller is disabled, so that the byte, should it come, lands nowhere.
  EXPECT_EQ(count(AccessKind::MmioRead, kBase + 0x70), 1u + 1024u);
  EXPECT_EQ(pacedWaits(5'000), 1u + 1024u);  // the wait after queueing, then one per poll
  EXPECT_EQ(enableWrites(), std::vector<std::uint64_t>{0});
}

// A controller whose enable status never shows it enabled takes no command:
// the read times out, the controller is stopped and enabled again, and that
// enable is awaited no longer than a FIFO wait, 1024 x 2 us.
TEST_F(I2cTransferTest, AStoppedControllerWhoseEnableNeverShowsIsAwaitedWithinItsBound) {
  auto s = withDevice();
  s.machine.i2c[2].controller.enableStatusStuckAt = false;
  start(s);
  UINT8 reg = 0x10;
  ASSERT_EQ(I2cWriteBytes(2, 0x30, 1, &reg, TRUE, FALSE), EFI_SUCCESS);
  trace().clear();
  UINT8 buffer = 0xA5;
  const auto begin = now();
  EXPECT_EQ(I2cReadBytes(&buffer, TRUE, &buffer + 1), EFI_TIMEOUT);
  EXPECT_EQ(buffer, 0xA5);
  EXPECT_EQ(enableWrites(), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(count(AccessKind::MmioRead, kEnableStatus), 1u + 1024u);  // disabled at once, then never enabled
  EXPECT_LT(now() - begin, 15'000'000u);
}

TEST_F(I2cTransferTest, AbortWhileReadingIsClearedAndReported) {
  device->setResponding(false);
  start(withDevice());
  UINT8 reg = 0x10;
  // Queue the register byte without waiting for its fate, as a caller that ignores the drain would.
  ASSERT_EQ(I2cInit(2, 0x30), EFI_SUCCESS);
  machine().write(model::AddressSpace::Memory, 32, kDataCommand, 0x400 | reg);
  trace().clear();
  UINT8 buffer = 0xA5;
  EXPECT_EQ(I2cReadBytes(&buffer, TRUE, &buffer + 1), EFI_DEVICE_ERROR);
  EXPECT_EQ(abortClears(32), 1u);
  EXPECT_EQ(buffer, 0xA5);
}

}  // namespace
