// Devices with 10-bit addresses: a slave address above 0x7F, which the
// driver encodes as a 10-bit target, reaches the 10-bit device of that
// address and no 7-bit device; the wire carries the two address bytes.
#include <gtest/gtest.h>

#include "i2c/i2c_register_access.h"
#include "model/devices/register_file_device.h"
#include "model/scenario/scenario_json.h"
#include "tests/support/hardware_fixture.h"

namespace {

using testing_support::HardwareTest;

class TenBitAddress : public HardwareTest {
 protected:
  std::shared_ptr<model::RegisterFileDevice> tenBit = std::make_shared<model::RegisterFileDevice>();
  std::shared_ptr<model::RegisterFileDevice> sevenBit = std::make_shared<model::RegisterFileDevice>();

  void SetUp() override {
    tenBit->poke(0x10, 0xA1);
    sevenBit->poke(0x10, 0x71);
    model::Scenario s;
    // 0x25 is the same low bits as 0xA5 but a 7-bit device: it must stay silent for 0xA5.
    s.machine.devices = {{3, 0xA5, tenBit, true}, {3, 0x25, sevenBit}};
    start(std::move(s));
  }
};

TEST_F(TenBitAddress, ReachesOnlyThe10BitDeviceAndIsRecordedAsSuch) {
  UINT8 value = 0;
  ASSERT_EQ(I2cReadRegister(3, 0xA5, 0x10, 1, &value), EFI_SUCCESS);
  EXPECT_EQ(value, 0xA1);
  UINT8 written = 0x5C;
  ASSERT_EQ(I2cWriteRegister(3, 0xA5, 0x11, 1, &written), EFI_SUCCESS);
  settle();
  EXPECT_EQ(tenBit->peek(0x11), 0x5C);
  EXPECT_EQ(sevenBit->peek(0x11), 0x00);
  for (const auto &segment : i2c()) {
    EXPECT_TRUE(segment.tenBit);
    EXPECT_EQ(segment.address, 0xA5);
    EXPECT_TRUE(segment.acked);
  }

  // And the 7-bit device keeps answering its own 7-bit address.
  ASSERT_EQ(I2cReadRegister(3, 0x25, 0x10, 1, &value), EFI_SUCCESS);
  EXPECT_EQ(value, 0x71);
}

TEST_F(TenBitAddress, NoDeviceAtA10BitAddressIsANack) {
  UINT8 value = 0;
  EXPECT_EQ(I2cReadRegister(3, 0xA6, 0x10, 1, &value), EFI_DEVICE_ERROR);
  ASSERT_FALSE(i2c().empty());
  EXPECT_FALSE(i2c().front().acked);
  EXPECT_TRUE(i2c().front().tenBit);
}

TEST(TenBitScenario, ARegisterFileAbove0x7FIsA10BitDevice) {
  const auto doc = model::parseScenario(
      R"({"machine": {"devices": [{"kind": "register_file", "bus": 3, "address": "0xA5"},
                                  {"kind": "register_file", "bus": 3, "address": "0x25"}]}})");
  const auto &devices = doc.scenario.machine.devices;
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_TRUE(devices[0].tenBit);
  EXPECT_FALSE(devices[1].tenBit);
}

}  // namespace
