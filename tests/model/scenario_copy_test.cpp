// Scenarios are values: platforms built from copies of one scenario share no
// device, and a device a test attached as its own object stays that object.
#include <gtest/gtest.h>

#include "model/devices/register_file_device.h"
#include "model/scenario/scenario_json.h"

namespace {

using model::I2cDirection;

void writeRegister(model::I2cDevice &device, std::uint8_t reg, std::uint8_t value) {
  device.start(I2cDirection::Write, 0);
  device.write(reg, 0);
  device.write(value, 0);
  device.stop(0);
}

std::uint8_t readRegister(model::I2cDevice &device, std::uint8_t reg) {
  device.start(I2cDirection::Write, 0);
  device.write(reg, 0);
  device.start(I2cDirection::Read, 0);
  const auto byte = device.read(0);
  device.stop(0);
  return byte.value_or(0xEE);
}

TEST(ScenarioCopy, DescribedDevicesAreBuiltAgainForEachCopyInTheirInitialState) {
  const model::Scenario original = model::parseScenario(R"({"machine": {"devices": [
      {"kind": "variant0_pmic", "primary": {"0x61": "0x04"}}]}})").scenario;
  model::Scenario first = original;
  writeRegister(*first.machine.devices[0].device, 0x61, 0x07);
  const model::Scenario second = first;
  ASSERT_EQ(second.machine.devices.size(), first.machine.devices.size());
  for (std::size_t i = 0; i < first.machine.devices.size(); i++) {
    EXPECT_NE(first.machine.devices[i].device, second.machine.devices[i].device);
    EXPECT_EQ(first.machine.devices[i].address, second.machine.devices[i].address);
  }
  EXPECT_EQ(readRegister(*first.machine.devices[0].device, 0x61), 0x07);
  EXPECT_EQ(readRegister(*second.machine.devices[0].device, 0x61), 0x04);
  // The two addresses of the copied PMIC still belong to one device.
  const auto &primary = second.machine.devices[0].device, &secondary = second.machine.devices[1].device;
  EXPECT_FALSE(primary.owner_before(secondary) || secondary.owner_before(primary));
}

TEST(ScenarioCopy, ADeviceAttachedAsAnObjectIsSharedByTheCopies) {
  model::Scenario original;
  auto device = std::make_shared<model::RegisterFileDevice>();
  original.machine.devices.push_back({2, 0x30, device});
  const model::Scenario copy = original;
  EXPECT_EQ(copy.machine.devices.at(0).device, device);
}

}  // namespace
