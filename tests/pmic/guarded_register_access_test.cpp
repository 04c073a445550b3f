// GuardedRegisterAccess through the accessors of variants 1 and 2: the PMIC
// bus semaphore by stepping, the platform reset on a semaphore time-out, one
// guard per access and per table, and the values of failed reads.
#include <gtest/gtest.h>

#include <memory>

#include "model/devices/charger.h"
#include "model/devices/register_file_device.h"
#include "tests/pmic/guarded_pmic_test_support.h"

namespace {

using guarded_pmic::GuardedPmicTest;
using guarded_pmic::countOf;
using guarded_pmic::eventOrder;
using guarded_pmic::squeezed;

struct VariantCase {
  const char *name;
  std::uint8_t pmicType;
  std::uint8_t address;
};
void PrintTo(const VariantCase &c, std::ostream *os) { *os << c.name; }

class GuardedRegisterAccess : public GuardedPmicTest, public ::testing::WithParamInterface<VariantCase> {
 protected:
  std::shared_ptr<model::RegisterFileDevice> pmic = std::make_shared<model::RegisterFileDevice>();

  model::Scenario scenario(std::uint8_t revision, std::uint32_t reg104 = 0) {
    model::Scenario s = scenarioFor(GetParam().pmicType, revision);
    s.machine.powerUnit.registers = {{0x104, reg104}};
    s.machine.devices.push_back({6, GetParam().address, pmic});
    return s;
  }
  std::string prefixed(const char *access) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X:", GetParam().address);
    return text + std::string(access);
  }
};

const REGISTER_SETTING kTwoRecords[] = {
    {0x40, RegisterOpReplace, 0x0F, 0x05, 0},
    {0x41, RegisterOpClear, 0x80, 0x80, 0},
};

TEST_P(GuardedRegisterAccess, Steppings0And1TouchNoSemaphore) {
  for (const std::uint8_t revision : {guarded_pmic::kStepping0, guarded_pmic::kStepping1}) {
    pmic->poke(0x40, 0xA0);
    pmic->poke(0x41, 0xFF);
    boot(scenario(revision));
    EXPECT_EQ(ops().ReadRegister(0x40), 0xA0);
    EXPECT_EQ(ops().WriteRegister(0x42, 0x5A), EFI_SUCCESS);
    EXPECT_EQ(ops().ApplyRegisterTable(kTwoRecords, 2), EFI_SUCCESS);
    EXPECT_EQ(ops().ApplyRegisterTable(nullptr, 0), EFI_SUCCESS);
    EXPECT_EQ(guarded_pmic::semaphoreTraffic(trace()), "") << int(revision);
    EXPECT_EQ(traffic(), (std::vector<std::string>{prefixed("r40=A0"), prefixed("w42=5A"), prefixed("r40=A0"),
                                                   prefixed("w40=A5"), prefixed("r41=FF"), prefixed("w41=7F")}));
  }
}

// Inside the guard the transactions find the bus held: with 0x104 asking for
// the semaphore they look at register 0x10E and take it no second time.
TEST_P(GuardedRegisterAccess, EachAccessAndEachWholeTableHoldsTheSemaphoreOnce) {
  for (const std::uint8_t revision : {guarded_pmic::kStepping2, guarded_pmic::kStepping3}) {
    for (const std::uint32_t reg104 : {0u, 0x100u}) {
      pmic->poke(0x40, 0x11);
      boot(scenario(revision, reg104));
      const std::function<void()> calls[] = {
          [&] { EXPECT_EQ(ops().ReadRegister(0x40), 0x11); },
          [&] { EXPECT_EQ(ops().WriteRegister(0x42, 0x5A), EFI_SUCCESS); },
          [&] { EXPECT_EQ(ops().ApplyRegisterTable(kTwoRecords, 2), EFI_SUCCESS); },
      };
      for (const auto &call : calls) {
        trace().clear();
        call();
        const std::string messages = semaphore();
        EXPECT_EQ(countOf(messages, 'A'), 1u) << messages;
        EXPECT_EQ(countOf(messages, 'R'), 1u) << messages;
        EXPECT_EQ(squeezed(eventOrder(trace())), "WIW");
        EXPECT_FALSE(machine().powerUnit().driverOwnsBus());
      }
      EXPECT_EQ(pmic->peek(0x42), 0x5A);
      EXPECT_EQ(pmic->peek(0x40), 0x15);
    }
  }
}

TEST_P(GuardedRegisterAccess, AnEmptyTableStillTakesAndGivesTheBus) {
  boot(scenario(guarded_pmic::kStepping2));
  EXPECT_EQ(ops().ApplyRegisterTable(kTwoRecords, 0), EFI_SUCCESS);
  EXPECT_EQ(semaphore().front(), 'r');
  EXPECT_EQ(countOf(semaphore(), 'A'), 1u);
  EXPECT_EQ(countOf(semaphore(), 'R'), 1u);
  EXPECT_EQ(eventOrder(trace()), "WW");
  EXPECT_TRUE(i2c().empty());
}

// A semaphore that is never granted: the reset is requested (0x02, then
// 0x0E); the model does not reset, so the transaction and the release follow.
TEST_P(GuardedRegisterAccess, TimeOutRequestsAResetThenTransactsAndReleases) {
  pmic->poke(0x40, 0x66);
  model::Scenario s = scenario(guarded_pmic::kStepping2);
  s.machine.powerUnit.grantLatency = std::nullopt;
  boot(s);
  const model::Nanoseconds before = now();
  EXPECT_EQ(ops().ReadRegister(0x40), 0x66);
  const auto resets = trace().all<model::ResetRequest>();
  ASSERT_EQ(resets.size(), 2u);
  EXPECT_EQ(resets[0].value, 0x02);
  EXPECT_EQ(resets[1].value, 0x0E);
  // request, give-up write, reset, the transaction's segments, release
  EXPECT_EQ(squeezed(eventOrder(trace())), "WXIW");
  const auto last = sideband().back();
  EXPECT_TRUE(last.write);
  EXPECT_EQ(last.reg, guarded_pmic::kSemaphore);
  EXPECT_EQ(last.value & 1, 0u);
  EXPECT_GE(now() - before, 30'000'000u);  // the 3000 x 10 us wait, once
  EXPECT_LT(now() - before, 45'000'000u);
}

TEST_P(GuardedRegisterAccess, FailedReadAndAMissingByteGive0xFF) {
  pmic->setResponding(false);
  boot(scenario(guarded_pmic::kStepping2));
  EXPECT_EQ(ops().ReadRegister(0x40), 0xFF);
  EXPECT_EQ(ops().WriteRegister(0x40, 0x12), EFI_SUCCESS);  // the failure is not reported
  EXPECT_EQ(countOf(semaphore(), 'R'), 2u);

  pmic->setResponding(true);
  pmic->poke(0x40, 0x77);
  pmic->setStretchingReads(true);  // the data byte never crosses the wire: a failed read
  EXPECT_EQ(ops().ReadRegister(0x40), 0xFF);
}

TEST_P(GuardedRegisterAccess, TableRecordsKeepTheirSemanticsInsideTheGuard) {
  pmic->poke(0x50, 0x80);
  boot(scenario(guarded_pmic::kStepping2));
  const REGISTER_SETTING table[] = {
      {0x50, RegisterOpOr, 0x01, 0x01, 0},
      {0x51, RegisterOpReplace, 0x00, 0xFF, 0},  // Mask 0: read only
      {0x52, 4, 0xFF, 0xFF, 0},                  // unknown operation: read only
      {0x150, RegisterOpOr, 0x02, 0x02, 0},      // the same register, read afresh
  };
  EXPECT_EQ(ops().ApplyRegisterTable(table, 4), EFI_SUCCESS);
  EXPECT_EQ(traffic(), (std::vector<std::string>{prefixed("r50=80"), prefixed("w50=81"), prefixed("r51=00"),
                                                 prefixed("r52=00"), prefixed("r50=81"), prefixed("w50=83")}));
  EXPECT_EQ(countOf(semaphore(), 'A'), 1u);
}

// The power unit may take the bus the moment it is given back: by then the
// written byte and the STOP have left the wire.
TEST_P(GuardedRegisterAccess, PowerUnitStartingRightAfterAWriteFindsTheBusFree) {
  boot(scenario(guarded_pmic::kStepping2));
  (VOID) ops().WriteRegister(0x42, 0x5A);
  model::Nanoseconds released = 0;
  for (const auto &r : trace().records())
    if (const auto *m = std::get_if<model::SidebandMessage>(&r.event); m && m->reg == guarded_pmic::kSemaphore && m->write)
      released = r.time;

  model::Scenario s = scenario(guarded_pmic::kStepping2);
  s.machine.powerUnit.busUsage = {{released + 1, released + 200'000}};
  boot(s);
  (VOID) ops().WriteRegister(0x42, 0x5A);
  flush();
  EXPECT_TRUE(collisions().empty());
  EXPECT_EQ(pmic->peek(0x42), 0x5A);
}

INSTANTIATE_TEST_SUITE_P(Variants, GuardedRegisterAccess,
                         ::testing::Values(VariantCase{"Variant1", 1, 0x5E}, VariantCase{"Variant2", 2, 0x34}),
                         [](const auto &info) { return std::string(info.param.name); });

// The guard depends on the stepping only: variant 1's charger on bus 2 takes
// the PMIC bus semaphore too.
TEST_F(GuardedPmicTest, ChargerAccessOnBus2TakesThePmicBusSemaphore) {
  auto charger = std::make_shared<model::Charger>();
  model::Scenario s = scenarioFor(1, guarded_pmic::kStepping2);
  model::Charger::attach(charger, s.machine);
  boot(s);
  UINT8 type = 0xEE;
  EXPECT_TRUE(ops().DetectChargerType(&type));
  EXPECT_EQ(type, 1);
  EXPECT_EQ(countOf(semaphore(), 'A'), 1u);
  EXPECT_EQ(countOf(semaphore(), 'R'), 1u);
  EXPECT_EQ(squeezed(eventOrder(trace())), "WIW");
  for (const auto &segment : i2c()) EXPECT_EQ(segment.bus, 2u);
}

}  // namespace
