#include <gtest/gtest.h>

#include "soc/pmic_bus_semaphore.h"
#include "tests/support/hardware_fixture.h"

namespace {

using model::Nanoseconds;
using model::SidebandMessage;
using testing_support::HardwareTest;

constexpr UINT32 kSemaphore = 0x10E;

class PmicBusSemaphore : public HardwareTest {
 protected:
  void startWith(std::optional<Nanoseconds> grantLatency, std::uint32_t semaphoreAtBoot = 0) {
    model::Scenario s;
    s.machine.powerUnit.grantLatency = grantLatency;
    s.machine.powerUnit.registers = {{0x104, 0x100}, {kSemaphore, semaphoreAtBoot}};
    start(s);
  }
  std::vector<SidebandMessage> semaphoreMessages() const {
    std::vector<SidebandMessage> out;
    for (const auto &m : sideband())
      if (m.reg == kSemaphore) out.push_back(m);
    return out;
  }
};

TEST_F(PmicBusSemaphore, NeededIsReadFromRegister104OnceAndKept) {
  for (const std::uint32_t reg104 : {0x100u, 0xFFFFFEFFu}) {
    model::Scenario s;
    s.machine.powerUnit.registers = {{0x104, reg104}};
    start(s);
    EXPECT_EQ(mPmicBusSemaphoreNeeded, 0xFFFFFFFFu);
    const BOOLEAN expected = reg104 & 0x100 ? TRUE : FALSE;
    EXPECT_EQ(PmicBusSemaphoreNeeded(), expected);
    machine().powerUnit().set(0x104, ~reg104);  // a later change is not seen
    EXPECT_EQ(PmicBusSemaphoreNeeded(), expected);
    EXPECT_EQ(mPmicBusSemaphoreNeeded, reg104 & 0x100);
    ASSERT_EQ(sideband().size(), 1u);
    EXPECT_EQ(sideband()[0].reg, 0x104u);
  }
}

TEST_F(PmicBusSemaphore, GrantSeenOnPassOneAfterOneDelayAndTwoReads) {
  startWith(Nanoseconds{0}, 0xF0);
  const Nanoseconds before = now();
  EXPECT_EQ(AcquirePmicBusSemaphore(), EFI_SUCCESS);
  const auto m = semaphoreMessages();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_FALSE(m[0].write);
  EXPECT_TRUE(m[1].write);
  EXPECT_EQ(m[1].value, 0xF2u);  // request, other bits as read
  EXPECT_FALSE(m[2].write);
  EXPECT_EQ(m[2].value & 1, 1u);
  EXPECT_TRUE(machine().powerUnit().driverOwnsBus());
  EXPECT_GE(now() - before, 10'000u);
  EXPECT_LT(now() - before, 20'000u);
}

TEST_F(PmicBusSemaphore, NeverGrantedTimesOutAfter3000PassesAndGivesTheRequestUp) {
  startWith(std::nullopt, 0xA500);
  const Nanoseconds before = now();
  EXPECT_EQ(AcquirePmicBusSemaphore(), EFI_TIMEOUT);
  const auto m = semaphoreMessages();
  // read, request, 3000 pass readings, the give-up write, the final read
  ASSERT_EQ(m.size(), 3004u);
  EXPECT_EQ(m[1].value, 0xA502u);
  for (std::size_t i = 2; i < 3002; i++) EXPECT_FALSE(m[i].write);
  EXPECT_TRUE(m[3002].write);
  EXPECT_EQ(m[3001].value, 0xA502u);
  EXPECT_EQ(m[3002].value, 0xA500u);  // request withdrawn, the other bits as read
  EXPECT_FALSE(m[3003].write);
  EXPECT_GE(now() - before, 30'000'000u);  // 3000 delays of 10 us
  EXPECT_LT(now() - before, 45'000'000u);
}

TEST_F(PmicBusSemaphore, GrantSeenOnlyOnPass3000IsClearedByTheTimeOut) {
  // Learn when the request and the pass-3000 reading happen, then grant exactly then.
  startWith(std::nullopt);
  AcquirePmicBusSemaphore();
  const auto records = trace().records();
  std::vector<Nanoseconds> times;
  for (const auto &r : records)
    if (const auto *m = std::get_if<SidebandMessage>(&r.event); m && m->reg == kSemaphore) times.push_back(r.time);
  const Nanoseconds requestToPass3000 = times.at(3001) - times.at(1);

  startWith(requestToPass3000);
  EXPECT_EQ(AcquirePmicBusSemaphore(), EFI_TIMEOUT);
  const auto m = semaphoreMessages();
  ASSERT_EQ(m.size(), 3004u);
  EXPECT_EQ(m[3000].value & 1, 0u);  // pass 2999: not yet
  EXPECT_EQ(m[3001].value & 1, 1u);  // pass 3000: granted, not tested
  EXPECT_EQ(m[3002].value & 1, 0u);  // given back
  EXPECT_FALSE(machine().powerUnit().driverOwnsBus());
}

// A grant that comes after the driver gave up must not hand it the bus: the
// withdrawn request is never granted, and the power unit keeps bus 6.
TEST_F(PmicBusSemaphore, GrantDueAfterTheTimeOutNeverComesAndTheBusStaysFree) {
  startWith(Nanoseconds{40'000'000});
  EXPECT_EQ(AcquirePmicBusSemaphore(), EFI_TIMEOUT);
  platform().clock().advance(1'000'000'000);
  EXPECT_FALSE(machine().powerUnit().driverOwnsBus());
  EXPECT_EQ(machine().powerUnit().value(kSemaphore) & 0x3, 0u);
}

// A timer port that reads all ones must not shrink the 30 ms wait to
// back-to-back reads: a grant 25 ms after the request is still seen.
TEST_F(PmicBusSemaphore, AnAbsentTimerDoesNotShortenTheWait) {
  startWith(Nanoseconds{25'000'000});
  machine().pmTimer().stopAt(0xFFFFFFFF);
  EXPECT_EQ(AcquirePmicBusSemaphore(), EFI_SUCCESS);
  EXPECT_TRUE(machine().powerUnit().driverOwnsBus());
}

// The release writes back every bit as read, the request bit included, and
// clears only the owned bit.
// A request bit in the reading at release (left by earlier firmware, or a
// garbled answer) is withdrawn with the ownership, not written back as a new
// request: afterwards the driver neither owns nor asks for the bus.
TEST_F(PmicBusSemaphore, ReleaseClearsTheOwnedAndTheRequestBitOnly) {
  for (const std::uint32_t atRelease : {0xA501u, 0xA503u, 0xA502u}) {
    startWith(Nanoseconds{0}, 0xA500);
    ASSERT_EQ(AcquirePmicBusSemaphore(), EFI_SUCCESS);
    EXPECT_EQ(machine().powerUnit().value(kSemaphore), 0xA501u);  // the grant consumed the request
    machine().powerUnit().set(kSemaphore, atRelease);
    trace().clear();
    ReleasePmicBusSemaphore();
    const auto m = semaphoreMessages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].value, atRelease);
    EXPECT_TRUE(m[1].write);
    EXPECT_EQ(m[1].value, 0xA500u) << std::hex << atRelease;
    EXPECT_FALSE(machine().powerUnit().driverOwnsBus()) << std::hex << atRelease;
    EXPECT_EQ(machine().powerUnit().value(kSemaphore) & 3u, 0u) << std::hex << atRelease;
  }
}

TEST_F(PmicBusSemaphore, GrantWaitsForThePowerUnitToLeaveTheBus) {
  model::Scenario s;
  s.machine.powerUnit.grantLatency = Nanoseconds{0};
  s.machine.powerUnit.busUsage = {{0, 5'000'000}};  // the power unit's firmware holds bus 6 for 5 ms
  start(s);
  ASSERT_EQ(AcquirePmicBusSemaphore(), EFI_SUCCESS);
  EXPECT_GE(now(), 5'000'000u);
  EXPECT_LT(now(), 5'100'000u);
}

}  // namespace
