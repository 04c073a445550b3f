// Register transactions on controllers that misbehave between or during
// transactions: a byte arriving after its read gave up, a controller losing
// its decoding (or vanishing) between calls, an NVS base that differs from
// the BAR of a visible controller, a controller that never has room for a
// command.
#include <gtest/gtest.h>

#include <functional>

#include "i2c/i2c_register_access.h"
#include "i2c/i2c_transfer.h"
#include "model/devices/register_file_device.h"
#include "tests/support/hardware_fixture.h"
#include "tests/support/timer_waits.h"

namespace {

using model::ControllerCondition;
using model::Nanoseconds;
using testing_support::HardwareTest;

constexpr std::uint64_t kBus6Base = 0xFE970000;
constexpr std::uint64_t kEnable = 0x6C;
constexpr std::uint64_t kStatus = 0x70;

class HostileController : public HardwareTest {
 protected:
  std::shared_ptr<model::RegisterFileDevice> pmic = std::make_shared<model::RegisterFileDevice>();

  model::Scenario withPmic() {
    pmic->poke(0x00, 0x2B);
    pmic->poke(0x01, 0x42);
    model::Scenario s;
    s.machine.devices = {{6, 0x6E, pmic}};
    return s;
  }
  UINT8 read(UINT8 reg, EFI_STATUS expected) {
    UINT8 byte = 0x11;
    EXPECT_EQ(I2cReadRegister(6, 0x6E, reg, 1, &byte), expected) << "register " << int(reg);
    return byte;
  }
  // Full initialisations of the bus-6 controller: its enable register written 0.
  std::size_t disables() const {
    std::size_t n = 0;
    for (const auto &w : writesIn(kBus6Base + kEnable, 4)) n += w.value == 0;
    return n;
  }
};

// A slave stretching the clock past the driver's wait for the byte: the read
// fails with the buffer unchanged, and returns only once the late byte's
// transfer is over (the controller disabled, so the byte lands nowhere, then
// enabled again with its programming kept). The next read is answered at once
// with its own register's value.
TEST_F(HostileController, AByteArrivingAfterItsReadGaveUpReachesNoLaterRead) {
  start(withPmic());
  pmic->setReadStretch(10'000'000);
  EXPECT_EQ(read(0x00, EFI_TIMEOUT), 0x11);
  const Nanoseconds returned = now();
  pmic->setReadStretch(0);
  machine().catchUp();
  ASSERT_FALSE(i2c().empty());
  EXPECT_LE(i2c().back().end, returned) << "the late byte's transfer ended before the return";
  EXPECT_EQ(read(0x01, EFI_SUCCESS), 0x42) << "register 0x01's value, not the late byte of register 0x00";
  EXPECT_EQ(read(0x00, EFI_SUCCESS), 0x2B);
  EXPECT_EQ(disables(), 2u) << "the first use, then the stop of the abandoned transfer";
  EXPECT_EQ(writesIn(kBus6Base + kEnable, 4).back().value, 1u);
}

// A receive FIFO that holds a byte no command of the read asked for (here one
// slipped in behind the driver's back) is no answer: the read fails, the
// controller is stopped and enabled again, and the next read is answered.
TEST_F(HostileController, AByteNoCommandAskedForFailsTheRead) {
  start(withPmic());
  EXPECT_EQ(read(0x00, EFI_SUCCESS), 0x2B);
  machine().write(model::AddressSpace::Memory, 32, kBus6Base + 0x10, 0x100 | 0x200);  // a read with STOP
  settle();
  EXPECT_EQ(read(0x01, EFI_DEVICE_ERROR), 0x11);
  EXPECT_EQ(read(0x01, EFI_SUCCESS), 0x42);
}

// The controller's decoding switched off between two calls: the driver notices
// it in configuration space, enables it afresh (decoding on again) and reads.
// Its one access to the dead window is the retargeting write that opens every
// transaction; nothing is read from it.
TEST_F(HostileController, AControllerThatStoppedDecodingIsEnabledAfresh) {
  start(withPmic());
  EXPECT_EQ(read(0x00, EFI_SUCCESS), 0x2B);
  auto function = machine().i2cFunction(6).config();
  function.memoryDecoding = false;
  machine().setI2cFunction(6, function);
  trace().clear();
  EXPECT_EQ(read(0x01, EFI_SUCCESS), 0x42);
  const auto dead = model::unmappedAccesses(trace());
  ASSERT_EQ(dead.size(), 1u);
  EXPECT_EQ(dead[0].address, kBus6Base + 0x04);
  EXPECT_EQ(dead[0].kind, model::AccessKind::MmioWrite);
  EXPECT_NE(machine().i2cFunction(6).command() & 0x2, 0u);
  trace().clear();  // the one posted write is the test's subject, not a fault of the fixture
}

// Disabled, or hidden from configuration space with no base in the NVS area:
// the controller cannot be reached. The transactions fail cleanly, and after
// the first retargeting write none touches its window again.
TEST_F(HostileController, AControllerThatVanishedFailsCleanlyAndIsNotTouchedAgain) {
  for (const auto condition : {ControllerCondition::Disabled, ControllerCondition::Hidden}) {
    start(withPmic());
    EXPECT_EQ(read(0x00, EFI_SUCCESS), 0x2B);
    auto function = machine().i2cFunction(6).config();
    function.condition = condition;
    function.memoryDecoding = false;
    machine().setI2cFunction(6, function);
    trace().clear();
    EXPECT_EQ(read(0x00, EFI_NOT_READY), 0x11);
    EXPECT_EQ(mActiveI2cBase, 0u);
    UINT8 value = 0x33;
    EXPECT_EQ(I2cWriteRegister(6, 0x6E, 0x00, 1, &value), EFI_NOT_READY);
    EXPECT_EQ(read(0x01, EFI_NOT_READY), 0x11);
    EXPECT_EQ(model::unmappedAccesses(trace()).size(), 1u) << "the first retargeting write only";
    EXPECT_EQ(writesIn(kBus6Base, 0x1000).size(), 1u);
    trace().clear();
  }
}

// The NVS field names another base than the BAR the visible controller
// decodes: the BAR is the one base, the controller is programmed once and
// reused, and no write waits out a bound.
TEST_F(HostileController, AnNvsBaseThatDiffersFromTheBarIsNotABaseThatMoved) {
  model::Scenario s = withPmic();
  for (unsigned i = 0; i < 8; i++) s.firmware.nvsArea->at(0x258 + i) = static_cast<std::uint8_t>(0xFE960000ull >> (8 * i));
  start(s);
  const Nanoseconds begin = now();
  for (UINT8 reg = 0x10; reg < 0x18; reg++) {
    UINT8 value = reg;
    EXPECT_EQ(I2cWriteRegister(6, 0x6E, reg, 1, &value), EFI_SUCCESS);
    EXPECT_EQ(read(reg, EFI_SUCCESS), reg);
  }
  EXPECT_EQ(disables(), 1u) << "the first use only";
  EXPECT_LT(now() - begin, 5'000'000u) << "16 transactions of about 100 us, no bound waited out";
}

// A controller whose transmit FIFO has no room for a command even after the
// driver stopped it: held in reset (a hidden controller the driver does not
// take out of reset, every register reading 0) or with its FIFO jammed. The
// first transaction waits out the wait for room and stops the controller;
// every later one takes one look at the status and fails at once: no wait,
// no second stop, nothing on the wire. A FIFO that shows room again is used
// at once.
TEST_F(HostileController, AControllerWithoutRoomAfterItsStopFailsLaterTransactionsAtOnce) {
  struct Case {
    const char *what;
    std::function<void(model::Scenario &)> breakIt;
    bool mendable;
  };
  const Case cases[] = {
      {"hidden, held in reset",
       [](model::Scenario &s) {
         auto &function = s.machine.i2c[6].function;
         function.condition = ControllerCondition::Hidden;
         function.memoryDecoding = true;
         function.bar0 = kBus6Base;
         for (unsigned i = 0; i < 8; i++) s.firmware.nvsArea->at(0x258 + i) = static_cast<std::uint8_t>(kBus6Base >> (8 * i));
         s.machine.i2c[6].controller.heldInReset = true;
       },
       false},
      {"transmit FIFO jammed", [](model::Scenario &s) { s.machine.i2c[6].controller.txFifoFullAfter = 0; }, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    model::Scenario s = withPmic();
    c.breakIt(s);
    start(s);
    Nanoseconds begin = now();
    EXPECT_EQ(read(0x00, EFI_DEVICE_ERROR), 0x11);
    EXPECT_GT(now() - begin, 2'048'000u) << "the first transaction waits 1024 x 2 us for room";
    trace().clear();

    constexpr unsigned kTransactions = 8;
    begin = now();
    for (UINT8 reg = 0; reg < kTransactions / 2; reg++) {
      EXPECT_EQ(read(reg, EFI_DEVICE_ERROR), 0x11);
      UINT8 value = 0x5A;
      EXPECT_EQ(I2cWriteRegister(6, 0x6E, reg, 1, &value), EFI_DEVICE_ERROR);
    }
    EXPECT_LT(now() - begin, 100'000u) << "8 transactions without a wait";
    EXPECT_TRUE(testing_support::timerWaits(trace(), 0).empty()) << "no timer read at all";
    EXPECT_EQ(count(model::AccessKind::MmioRead, kBus6Base + kStatus), kTransactions) << "one look each";
    EXPECT_TRUE(writesIn(kBus6Base + kEnable, 4).empty()) << "no second stop";
    EXPECT_TRUE(i2c().empty());
    trace().clear();

    if (!c.mendable) continue;
    auto controller = machine().i2cController(6).config();
    controller.txFifoFullAfter.reset();
    machine().i2cController(6).reconfigure(controller);
    EXPECT_EQ(read(0x00, EFI_SUCCESS), 0x2B) << "room again: the transaction goes ahead";
    EXPECT_EQ(i2c().size(), 2u);
    EXPECT_EQ(read(0x01, EFI_SUCCESS), 0x42);
  }
}

}  // namespace
