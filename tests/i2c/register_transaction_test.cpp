/*
 * Checks that register reads and writes on bus 6 hold the PMIC bus semaphore during the transfer
 * and give it back, even after a failure. Each test builds its scenario with platformWith(),
 * starts it and inspects the sideband messages, register writes or bus segments that the calls
 * produced. Register 0x104 decides whether the semaphore is needed, and the answer is kept in
 * mPmicBusSemaphoreNeeded for later calls. Simulated devices may lag behind the clock, so several
 * tests advance it and call catchUp() before looking at the results.
 */
#include <gtest/gtest.h>

#include "i2c/i2c_register_access.h"
#include "model/devices/register_file_device.h"
#include "soc/pmic_bus_semaphore.h"
#include "tests/support/hardware_fixture.h"

namespace {

using model::Nanoseconds;
using model::SidebandMessage;
using testing_support::HardwareTest;

// Bit 0 of this sideband register is the driver's claim; a write with that bit clear gives the bus
// back.
constexpr UINT32 kSemaphore = 0x10E;

class RegisterTransaction : public HardwareTest {
 protected:
  // The scenario shares these devices with the test, which can therefore poke registers before
  // start() and peek at them afterwards.
  std::shared_ptr<model::RegisterFileDevice> pmic = std::make_shared<model::RegisterFileDevice>();
  std::shared_ptr<model::RegisterFileDevice> companion = std::make_shared<model::RegisterFileDevice>();

  // A reg104 of 0x100 makes the semaphore necessary and 0 makes it unnecessary. The grant is the
  // delay in nanoseconds before the power unit yields the bus, 20 us by default; std::nullopt
  // means that it never does.
  model::Scenario platformWith(std::uint32_t reg104, std::optional<Nanoseconds> grant = Nanoseconds{20'000}) {
    model::Scenario s;
    s.machine.powerUnit.registers = {{0x104, reg104}};
    s.machine.powerUnit.grantLatency = grant;
    s.machine.devices = {{6, 0x5E, pmic}, {2, 0x30, companion}};
    return s;
  }
  std::vector<SidebandMessage> messagesTo(UINT32 reg) const {
    std::vector<SidebandMessage> out;
    for (const auto &m : sideband())
      if (m.reg == reg) out.push_back(m);
    return out;
  }
  // The kinds of the trace in order: 'S' a semaphore message, 'I' an I2C segment.
  std::string semaphoreAndBusOrder() {
    // One more millisecond lets a segment still on the wire end and enter the trace before the
    // trace is read.
    platform().clock().advance(1'000'000);
    machine().catchUp();
    std::string order;
    for (const auto &r : trace().records()) {
      if (const auto *m = std::get_if<SidebandMessage>(&r.event); m && m->reg == kSemaphore) order += 'S';
      if (std::holds_alternative<model::I2cTransaction>(r.event)) order += 'I';
    }
    return order;
  }
};

TEST_F(RegisterTransaction, ReadOnBus2SettlesTheQuestionButNeverTouchesTheSemaphore) {
  companion->poke(0x21, 0x9C);
  start(platformWith(0x100));
  UINT8 value = 0;
  EXPECT_EQ(I2cReadRegister(2, 0x30, 0x21, 1, &value), EFI_SUCCESS);
  EXPECT_EQ(value, 0x9C);
  // The need is settled even by a bus 2 call, which has no use for the semaphore itself. The bus 6
  // read below relies on this stored value.
  EXPECT_EQ(mPmicBusSemaphoreNeeded, 0x100u);
  EXPECT_EQ(messagesTo(0x104).size(), 1u);
  EXPECT_TRUE(messagesTo(kSemaphore).empty());
  ASSERT_EQ(I2cReadRegister(6, 0x5E, 0x21, 1, &value), EFI_SUCCESS);
  EXPECT_EQ(messagesTo(0x104).size(), 1u);  // settled once
}

// A read and a write on bus 6 each take the semaphore before their first
// segment and give it back after their last.
TEST_F(RegisterTransaction, Bus6TransactionsHoldTheSemaphoreAroundTheTransfer) {
  for (const bool read : {true, false}) {
    pmic->poke(0x44, 0x3C);
    start(platformWith(0x100));
    UINT8 value = read ? 0 : 0xC3;
    EXPECT_EQ(read ? I2cReadRegister(6, 0x5E, 0x44, 1, &value) : I2cWriteRegister(6, 0x5E, 0x44, 1, &value),
              EFI_SUCCESS);
    // 0x10E read, then acquisition (read, request, pass readings), the segments, release.
    const std::string order = semaphoreAndBusOrder();
    // A read has two segments, the register number and then the data; a write puts both into one.
    // The closing "SS" is the release: a read of the semaphore register, then a write.
    const std::string tail = read ? "IISS" : "ISS";
    EXPECT_EQ(order.substr(0, 3), "SSS") << read;
    EXPECT_EQ(order.substr(order.size() - tail.size()), tail) << read;
    // The first segment must stand exactly where the tail begins, so no transfer starts before the
    // acquisition is over. In "SSSSIISS", for example, the first 'I' is at 8 - 4 = 4.
    EXPECT_EQ(order.find('I'), order.size() - tail.size()) << read;
    const auto release = messagesTo(kSemaphore).back();
    EXPECT_TRUE(release.write);
    EXPECT_EQ(release.value & 1, 0u);
    const auto segments = i2c();
    if (read) {
      ASSERT_EQ(segments.size(), 2u);
      EXPECT_FALSE(segments[0].read);
      EXPECT_EQ(segments[0].bytes, std::vector<std::uint8_t>{0x44});
      EXPECT_TRUE(segments[1].read);
      EXPECT_EQ(segments[1].bytes, std::vector<std::uint8_t>{0x3C});
      EXPECT_EQ(value, 0x3C);
    } else {
      ASSERT_EQ(segments.size(), 1u);
      EXPECT_EQ(segments[0].bytes, (std::vector<std::uint8_t>{0x44, 0xC3}));
      EXPECT_EQ(pmic->peek(0x44), 0xC3);
    }
    EXPECT_FALSE(machine().powerUnit().driverOwnsBus()) << read;
    EXPECT_TRUE(trace().all<model::BusCollision>().empty());
  }
}

TEST_F(RegisterTransaction, ReleaseFollowsAFailedRegisterNumberWrite) {
  pmic->setResponding(false);
  start(platformWith(0x100));
  UINT8 value = 0xA5;
  EXPECT_EQ(I2cReadRegister(6, 0x5E, 0x44, 1, &value), EFI_DEVICE_ERROR);
  // A failed read leaves the caller's buffer as it was.
  EXPECT_EQ(value, 0xA5);
  const auto m = messagesTo(kSemaphore);
  ASSERT_GE(m.size(), 2u);
  // The last two messages are the release, so the error path must pass through it as well.
  EXPECT_FALSE(m[m.size() - 2].write);
  EXPECT_TRUE(m.back().write);
  EXPECT_EQ(m.back().value & 1, 0u);
  EXPECT_FALSE(machine().powerUnit().driverOwnsBus());
}

TEST_F(RegisterTransaction, SemaphoreAlreadyHeldIsNeitherAcquiredNorReleased) {
  start(platformWith(0x100, Nanoseconds{0}));
  ASSERT_EQ(AcquirePmicBusSemaphore(), EFI_SUCCESS);  // a caller holds the bus
  // Drops the messages of the acquisition above, so that only those of the register write are
  // counted.
  trace().clear();
  UINT8 value = 0x11;
  EXPECT_EQ(I2cWriteRegister(6, 0x5E, 0x50, 1, &value), EFI_SUCCESS);
  const auto m = messagesTo(kSemaphore);
  ASSERT_EQ(m.size(), 1u);  // the one look at bit 0
  EXPECT_FALSE(m[0].write);
  // The claim belongs to the caller and must outlive the write; a release here would take the bus
  // away in the middle of the caller's sequence.
  EXPECT_TRUE(machine().powerUnit().driverOwnsBus());
}

TEST_F(RegisterTransaction, SemaphoreTimeOutIsNotReportedAndStillReleased) {
  pmic->poke(0x44, 0x77);
  start(platformWith(0x100, std::nullopt));
  UINT8 value = 0;
  // A grant that never comes is no error for the caller: the transfer goes ahead without it.
  EXPECT_EQ(I2cReadRegister(6, 0x5E, 0x44, 1, &value), EFI_SUCCESS);
  EXPECT_EQ(value, 0x77);
  const std::string order = semaphoreAndBusOrder();
  EXPECT_EQ(order.substr(order.size() - 4), "IISS");
  // 30 ms of virtual time have passed, which shows that the wait for the grant ran its course
  // first.
  EXPECT_GE(now(), 30'000'000u);
}

// Without the semaphore the driver's START meets the power unit on the bus:
// it loses the arbitration, its address is not acknowledged, and the
// transaction fails as well as being recorded as a collision.
TEST_F(RegisterTransaction, WithoutTheSemaphoreTheDriverCollidesWithThePowerUnit) {
  // With 0 the driver skips the semaphore and runs into the busy bus; with 0x100 the same traffic
  // causes no collision and the read succeeds.
  for (const std::uint32_t reg104 : {0u, 0x100u}) {
    pmic->poke(0x44, 0x3C);
    auto s = platformWith(reg104, Nanoseconds{0});
    // Each pair is a start and an end, so the two spans join up: 0 to 0.4 ms and 0.4 to 0.6 ms.
    s.machine.powerUnit.busUsage = {{0, 400'000}, {400'000, 600'000}};  // busy from boot for 0.6 ms
    start(s);
    UINT8 value = 0;
    EXPECT_EQ(I2cReadRegister(6, 0x5E, 0x44, 1, &value), reg104 ? EFI_SUCCESS : EFI_DEVICE_ERROR) << reg104;
    EXPECT_EQ(value, reg104 ? 0x3C : 0x00) << reg104;
    platform().clock().advance(1'000'000);
    machine().catchUp();
    EXPECT_EQ(trace().all<model::BusCollision>().size(), reg104 ? 0u : 1u) << reg104;
    if (reg104 == 0) EXPECT_TRUE(messagesTo(kSemaphore).empty());
  }
}

TEST_F(RegisterTransaction, WriteProgramsOnceThenOnlyRetargets) {
  start(platformWith(0));
  UINT8 value = 0x5A;
  EXPECT_EQ(I2cWriteRegister(6, 0x5E, 0x50, 1, &value), EFI_SUCCESS);
  platform().clock().advance(1'000'000);
  machine().catchUp();
  EXPECT_EQ(pmic->peek(0x50), 0x5A);
  const auto block = writesIn(0xFE970000, 0x1000);
  std::size_t slaveWrites = 0, enableWrites = 0;
  for (const auto &w : block) {
    slaveWrites += w.address == 0xFE970004;
    enableWrites += w.address == 0xFE97006C;
  }
  EXPECT_EQ(slaveWrites, 2u);   // the full initialisation, then the retargeting of the second I2cInit
  EXPECT_EQ(enableWrites, 2u);  // one disable and one enable
  std::vector<std::uint64_t> commands;
  for (const auto &w : writesIn(0xFE970010, 4)) commands.push_back(w.value);
  // 0x450 is register number 0x50 with the restart bit 0x400, and 0x25A is data 0x5A with the stop
  // bit 0x200. With no stop after the first byte, both travel in one segment.
  EXPECT_EQ(commands, (std::vector<std::uint64_t>{0x450, 0x25A}));
  const auto segments = i2c();
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].bytes, (std::vector<std::uint8_t>{0x50, 0x5A}));
}

TEST_F(RegisterTransaction, ExactlyOneDataByteMovesWhateverTheLength) {
  // The length has no effect: 0 still moves one byte, and 2 neither fills buffer[1] nor changes
  // register 0x61. A caller that needs two bytes has to make two calls.
  for (const UINTN length : {UINTN{0}, UINTN{2}}) {
    pmic->poke(0x60, 0x12);
    pmic->poke(0x61, 0x34);
    start(platformWith(0));
    UINT8 buffer[2] = {0xEE, 0xEE};
    EXPECT_EQ(I2cReadRegister(6, 0x5E, 0x60, length, buffer), EFI_SUCCESS);
    EXPECT_EQ(buffer[0], 0x12);
    EXPECT_EQ(buffer[1], 0xEE);
    UINT8 data[2] = {0xAB, 0xCD};
    EXPECT_EQ(I2cWriteRegister(6, 0x5E, 0x60, length, data), EFI_SUCCESS);
    platform().clock().advance(1'000'000);
    machine().catchUp();
    EXPECT_EQ(pmic->peek(0x60), 0xAB);
    EXPECT_EQ(pmic->peek(0x61), 0x34);
  }
}

TEST_F(RegisterTransaction, InvalidBusIsRejectedWithoutAnI2cAccess) {
  start(platformWith(0));
  UINT8 value = 0xA5;
  EXPECT_EQ(I2cReadRegister(7, 0x5E, 0x44, 1, &value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(value, 0xA5);
  // This 1 MB range includes bus 6's block at 0xFE970000, so the rejected bus number must not end
  // in a write to another controller.
  EXPECT_TRUE(writesIn(0xFE900000, 0x100000).empty());
}

// No wait of the I2C driver or the semaphore is unbounded: each broken
// controller lets a register read and a write return within a bounded time.
TEST_F(RegisterTransaction, BrokenControllersLetTransactionsReturnInBoundedTime) {
  struct Case {
    const char *what;
    void (*breakIt)(model::Scenario &);
    // Set apart from breakIt, which edits the scenario before start(): the clock line can only be
    // held once the machine is running.
    bool busHeldLow;
  };
  // "never drains" changes nothing in the scenario because the held clock alone keeps bytes in the
  // FIFO. "never has room" adds a FIFO of one entry, which the first command then fills for good.
  const Case cases[] = {
      {"never leaves activity", [](model::Scenario &s) { s.machine.i2c[6].controller.stuckActive = true; }, false},
      {"never disables", [](model::Scenario &s) { s.machine.i2c[6].controller.enableStatusStuckAt = true; }, false},
      {"never enables", [](model::Scenario &s) { s.machine.i2c[6].controller.enableStatusStuckAt = false; }, false},
      {"never drains", [](model::Scenario &) {}, true},
      {"never has room", [](model::Scenario &s) { s.machine.i2c[6].controller.txFifoDepth = 1; }, true},
  };
  for (const auto &c : cases) {
    auto s = platformWith(0x100, std::nullopt);  // and a semaphore that is never granted
    c.breakIt(s);
    start(s);
    if (c.busHeldLow) machine().i2cBus(6).holdClockLow(0);
    UINT8 value = 0xA5;
    const Nanoseconds begin = now();
    (void)I2cReadRegister(6, 0x5E, 0x44, 1, &value);
    (void)I2cWriteRegister(6, 0x5E, 0x44, 1, &value);
    // The limit covers the read and the write together. Their statuses are dropped, since here
    // only the time taken and the release count.
    EXPECT_LT(now() - begin, 1'000'000'000u) << c.what;  // one virtual second
    EXPECT_FALSE(machine().powerUnit().driverOwnsBus()) << c.what;
  }
}

}  // namespace
