/*
 * Runs I2cInit against a simulated machine and checks which controller registers it writes, in
 * which order, and what it returns. A test starts a machine, in some cases from a changed
 * scenario, calls I2cInit and then reads the recorded accesses. mActiveI2cBase links one call to
 * the next: a controller already at that base only gets a new slave address, while a different
 * base leads to full programming. Clearing the trace between two calls leaves just the later
 * call's accesses to compare.
 */
#include <gtest/gtest.h>

#include "i2c/i2c_controllers.h"
#include "i2c/i2c_transfer.h"
#include "tests/support/hardware_fixture.h"

namespace {

using model::AccessKind;
using model::ControllerCondition;
using testing_support::HardwareTest;
using testing_support::RegisterWrite;

constexpr std::uint64_t kBus6Base = 0xFE970000;
constexpr std::uint64_t kBus2Base = 0xFE930000;

class I2cInitTest : public HardwareTest {
 protected:
  // Writes to the register block at `base` (offsets below 0x1000).
  std::vector<RegisterWrite> blockWrites(std::uint64_t base) const {
    // Addresses become offsets, so 0xFE970004 on bus 6 is compared as 0x04.
    auto w = testing_support::asWrites(writesIn(base, 0x1000));
    for (auto &x : w) x.address -= base;
    return w;
  }
};

TEST_F(I2cInitTest, InvalidBusOrAddressTouchesNothing) {
  start();
  // Bus 6 is the highest one accepted, so 7 and 255 fail on the bus number. 1024 and 0xFFFF fail
  // on the address, which has ten bits and ends at 0x3FF (1023).
  const std::pair<UINT8, UINT16> cases[] = {{7, 0x10}, {255, 0x10}, {0, 1024}, {6, 0xFFFF}};
  for (const auto &[bus, address] : cases) EXPECT_EQ(I2cInit(bus, address), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(accesses().empty());
  EXPECT_EQ(mActiveI2cBase, 0u);
}

TEST_F(I2cInitTest, FirstInitialisationProgramsTheControllerInOrder) {
  start();
  ASSERT_EQ(I2cInit(6, 0x5E), EFI_SUCCESS);
  EXPECT_EQ(mActiveI2cBase, kBus6Base);
  // The lists must match exactly, so an extra, missing or swapped write fails. Register 0x6C gets
  // 0 before the settings and 1 after them: the controller is configured while it is disabled.
  EXPECT_EQ(blockWrites(kBus6Base), (std::vector<RegisterWrite>{{0x804, 3},
                                                                {0x6C, 0},
                                                                {0x14, 0x28F},
                                                                {0x18, 0x2BA},
                                                                {0x1C, 0x71},
                                                                {0x20, 0xCE},
                                                                {0x7C, 6},
                                                                {0x94, 6},
                                                                {0x30, 0},
                                                                {0x04, 0x5E},
                                                                {0x38, 0},
                                                                {0x3C, 0},
                                                                {0x00, 0x65},
                                                                {0x6C, 1}}));
  // This access is a read, so the list of writes above cannot show it.
  EXPECT_EQ(accesses().back().address, kBus6Base + 0x54);  // the abort is cleared last
  EXPECT_EQ(accesses().back().kind, AccessKind::MmioRead);
  EXPECT_TRUE(machine().i2cController(6).enabled());
  EXPECT_EQ(machine().i2cController(6).controlRegister(), 0x65u);
}

TEST_F(I2cInitTest, SlaveAddressesAreEncoded) {
  // Up to 0x7F the address is written unchanged. Above that, bit 12 is set to select 10-bit
  // addressing: 0x80 + 0x1000 = 0x1080 and 0x3FF + 0x1000 = 0x13FF.
  const std::pair<UINT16, std::uint32_t> cases[] = {{0x00, 0x00}, {0x7F, 0x7F}, {0x80, 0x1080}, {0x3FF, 0x13FF}};
  for (const auto &[address, encoded] : cases) {
    start();
    // This call does the full programming, so the address under test goes through the short
    // retargeting path of the second call.
    ASSERT_EQ(I2cInit(2, 0x10), EFI_SUCCESS);
    ASSERT_EQ(I2cInit(2, address), EFI_SUCCESS);
    EXPECT_EQ(machine().i2cController(2).slaveAddress(), encoded) << address;
  }
}

TEST_F(I2cInitTest, SameBusIsOnlyRetargeted) {
  start();
  ASSERT_EQ(I2cInit(6, 0x5E), EFI_SUCCESS);
  trace().clear();
  ASSERT_EQ(I2cInit(6, 0x6E), EFI_SUCCESS);
  EXPECT_EQ(blockWrites(kBus6Base), (std::vector<RegisterWrite>{{0x04, 0x6E}}));
  // These 256 MB lie outside the controller's block; retargeting must not write there either.
  EXPECT_TRUE(writesIn(0xE0000000, 0x10000000).empty());
}

TEST_F(I2cInitTest, MovingToAnotherBusRetargetsTheOldControllerFirstAndLeavesItEnabled) {
  start();
  ASSERT_EQ(I2cInit(6, 0x5E), EFI_SUCCESS);
  trace().clear();
  ASSERT_EQ(I2cInit(2, 0x30), EFI_SUCCESS);
  // The range covers the whole address space, so front() is the first write anywhere, ahead of all
  // writes that set up bus 2.
  const auto w = writesIn(0, ~0ull);
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w.front().address, kBus6Base + 0x04);
  EXPECT_EQ(w.front().value, 0x30u);
  // The new slave address is the old controller's only write; with no write to 0x6C it stays
  // enabled.
  EXPECT_EQ(blockWrites(kBus6Base).size(), 1u);
  EXPECT_EQ(mActiveI2cBase, kBus2Base);
  EXPECT_TRUE(machine().i2cController(6).enabled());
  EXPECT_TRUE(machine().i2cController(2).enabled());
}

TEST_F(I2cInitTest, AMovedBaseMeansFullInitialisation) {
  start();
  ASSERT_EQ(I2cInit(2, 0x30), EFI_SUCCESS);
  // Other firmware moves the controller's block; GetI2cBase reports the new base.
  auto nvs = platform().nvsArea();
  const std::uint64_t moved = 0xFE938000;
  // Stores the base as eight bytes, lowest first: 0xFE938000 becomes 00 80 93 FE 00 00 00 00.
  for (unsigned i = 0; i < 8; i++) nvs[0x218 + i] = static_cast<std::uint8_t>(moved >> (8 * i));
  // The simulated function must decode the same address through its BAR at 0x10, or writes to the
  // new base would reach nothing.
  machine().i2cFunction(2).writeConfig(0x10, static_cast<std::uint32_t>(moved));
  trace().clear();
  ASSERT_EQ(I2cInit(2, 0x31), EFI_SUCCESS);
  EXPECT_EQ(mActiveI2cBase, moved);
  EXPECT_EQ(blockWrites(moved).size(), 14u);  // reset, disable, 11 settings, enable
  // The retargeting write still went to the old base, where nothing decodes any more.
  const auto unmapped = model::unmappedAccesses(trace());
  ASSERT_EQ(unmapped.size(), 1u);
  EXPECT_EQ(unmapped[0].address, kBus2Base + 0x04);
  trace().clear();
}

TEST_F(I2cInitTest, DisabledControllerIsNotReadyAndTheActiveOneStays) {
  model::Scenario s;
  s.machine.i2c[3].function.condition = ControllerCondition::Disabled;
  start(s);
  ASSERT_EQ(I2cInit(6, 0x5E), EFI_SUCCESS);
  EXPECT_EQ(I2cInit(3, 0x10), EFI_NOT_READY);
  // The failed call must not replace the active base, so bus 6 can still be used without being
  // programmed again.
  EXPECT_EQ(mActiveI2cBase, kBus6Base);
}

// Choice: a hidden controller whose NVS field is 0 has no block to drive.
TEST_F(I2cInitTest, HiddenControllerWithZeroNvsBaseIsNotReadyAndNeverAccessedAtZero) {
  model::Scenario s;
  s.machine.i2c[4].function = {ControllerCondition::Hidden, true, 0xFE950000, 0};
  start(s);
  EXPECT_EQ(I2cInit(4, 0x10), EFI_NOT_READY);
  // Zero means that no controller is active. Bus 4's base is zero as well, so simply comparing the
  // two would look like a reuse and send the slave address to address 0x04, which the loop below
  // would catch.
  EXPECT_EQ(mActiveI2cBase, 0u);
  EXPECT_EQ(mIoDevices[5].Bar0, 0u);
  EXPECT_EQ(I2cInit(4, 0x10), EFI_NOT_READY);  // again: still nothing at address 0
  for (const auto &a : accesses()) EXPECT_GE(a.address, 0x1000u);
}

TEST_F(I2cInitTest, BusyControllerFailsAfterTheIdleWaitAndStaysActive) {
  model::Scenario s;
  s.machine.i2c[6].controller.stuckActive = true;
  start(s);
  const auto begin = now();
  EXPECT_EQ(I2cInit(6, 0x5E), EFI_DEVICE_ERROR);
  EXPECT_EQ(count(AccessKind::MmioRead, kBus6Base + 0x70), 10000u);
  EXPECT_GE(now() - begin, 100'000'000u);  // 10000 x 10 us
  EXPECT_LT(now() - begin, 200'000'000u);
  // The base is kept although the call failed. That is why the next call takes the retargeting
  // path and succeeds after a single write.
  EXPECT_EQ(mActiveI2cBase, kBus6Base);
  EXPECT_EQ(blockWrites(kBus6Base), (std::vector<RegisterWrite>{{0x804, 3}}));  // steps 8 to 11 skipped
  trace().clear();
  EXPECT_EQ(I2cInit(6, 0x5E), EFI_SUCCESS);  // reused, not reprogrammed
  EXPECT_EQ(blockWrites(kBus6Base), (std::vector<RegisterWrite>{{0x04, 0x5E}}));
}

TEST_F(I2cInitTest, EnableStatusThatNeverFollowsIsNotReportedAndTheWaitsEnd) {
  for (const bool stuckAt : {true, false}) {
    model::Scenario s;
    s.machine.i2c[1].controller.enableStatusStuckAt = stuckAt;
    start(s);
    const auto begin = now();
    EXPECT_EQ(I2cInit(1, 0x10), EFI_SUCCESS);
    // A disable that never shows: 10000 tests, then one for the enable.
    // An enable that never shows: one test for the disable, then 1 + 10000.
    EXPECT_EQ(count(AccessKind::MmioRead, 0xFE920000 + 0x9C), stuckAt ? 10001u : 10002u);
    // Only one of the two waits runs out in each case, 10000 x 10 us or about 100 ms, so 200 ms is
    // enough for either.
    EXPECT_LT(now() - begin, 200'000'000u);
  }
}

TEST_F(I2cInitTest, EnableLatencyIsWaitedFor) {
  model::Scenario s;
  s.machine.i2c[1].controller.enableLatency = 55'000;
  start(s);
  ASSERT_EQ(I2cInit(1, 0x10), EFI_SUCCESS);
  EXPECT_TRUE(machine().i2cController(1).enabled());
  // One test, then delays until the status shows after 55 us: about six passes.
  const auto tests = count(AccessKind::MmioRead, 0xFE920000 + 0x9C);
  // The first 1 is the test after the disable and the second the enable's test before any delay.
  // Waiting 55 us in steps of 10 us adds about six, with one either way allowed.
  EXPECT_GE(tests, 1u + 1u + 5u);
  EXPECT_LE(tests, 1u + 1u + 7u);
}

}  // namespace
