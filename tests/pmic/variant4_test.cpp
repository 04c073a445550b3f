// Variant 4: one operation of its own, which configures the power unit and
// never addresses the PMIC; every other slot is a stub or empty.
#include <gtest/gtest.h>

#include <optional>

#include "pmic/pmic_ops.h"
#include "startup/module_globals.h"
#include "tests/support/hardware_fixture.h"

namespace {

// Boots a modelled platform whose platform-information HOB names PMIC type 4, then calls the
// driver through the mPmicOps table and checks the traffic it caused. Each test calls boot before
// ops, because ops dereferences the pointer that booting sets. One test reads the sideband
// messages, the other expects no recorded access.
class Variant4 : public testing_support::HardwareTest {
 protected:
  void boot(std::optional<std::uint8_t> policyByte) {
    model::Scenario scenario;
    scenario.firmware.platformInfo = model::PlatformInfoHob{8, 4};
    scenario.firmware.platformPolicyByte = policyByte;
    start(scenario);
    ASSERT_NE(mPmicOps, nullptr);
    ASSERT_EQ(mPmicOps->Header.Type, 4u);
  }
  const PMIC_OPS &ops() const { return *mPmicOps; }
};

TEST_F(Variant4, InitPlatformConfiguresThePowerUnitBlockAndNothingElse) {
  struct Case {
    std::optional<std::uint8_t> policy;
    std::uint32_t expected104;
  };
  // An absent policy byte must act like 0; both nonzero values, 1 and 0xFF, clear the first
  // register.
  for (const Case &c : {Case{0, 0x000F0000}, Case{1, 0}, Case{0xFF, 0}, Case{std::nullopt, 0x000F0000}}) {
    boot(c.policy);
    EXPECT_EQ(ops().InitPlatform(), EFI_SUCCESS);
    settle();
    const auto messages = sideband();
    ASSERT_EQ(messages.size(), 11u);
    for (std::uint32_t i = 0; i < 11; i++) {
      EXPECT_TRUE(messages[i].write);
      // The order matters too: message 0 goes to 0x104 and message 10 to 0x10E.
      EXPECT_EQ(messages[i].reg, 0x104 + i);
      EXPECT_EQ(messages[i].value, i == 0 ? c.expected104 : 0u);
    }
    EXPECT_TRUE(i2c().empty()) << "the PMIC is never addressed";
  }
}

TEST_F(Variant4, StubSlotsAnswerWithoutAnyHardwareAccess) {
  boot(0);
  EXPECT_EQ(ops().ReadRegister(0x10), 0);
  EXPECT_EQ(ops().WriteRegister(0x10, 0x55), EFI_SUCCESS);
  EXPECT_FALSE(ops().IsBatteryIdValid());
  EXPECT_TRUE(ops().IsVbusPresent());
  EXPECT_EQ(ops().GetBatteryId(), 0);
  EXPECT_EQ(ops().GetEventWord(), 0);
  // A nonzero pattern, so that a stub storing 0 would show.
  UINT8 events = 0xA5, idA = 0xA5, idB = 0xA5;
  EXPECT_EQ(ops().GetEventsA(&events), EFI_SUCCESS);
  EXPECT_EQ(ops().GetDeviceId(&idA, &idB), EFI_SUCCESS);
  EXPECT_EQ(events, 0xA5) << "a stub stores nothing";
  EXPECT_EQ(idA, 0xA5);
  EXPECT_EQ(idB, 0xA5);
  ops().ClearEventsA();
  ops().ClearEventWord();
  // Checked last so that it covers every call above.
  EXPECT_TRUE(accesses().empty());
}

}  // namespace
