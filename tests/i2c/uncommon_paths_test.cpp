// The I2C driver on paths no register transaction takes: an NVS area
// protocol installed with a NULL interface (no bases from it), and a read
// that leaves the bus held, without a STOP, for a transfer that goes on.
#include <gtest/gtest.h>

#include "i2c/i2c_register_access.h"
#include "i2c/i2c_transfer.h"
#include "model/devices/register_file_device.h"
#include "tests/support/hardware_fixture.h"
#include "uefi/platform_protocols.h"

namespace {

using testing_support::HardwareTest;

constexpr std::uint64_t kBus2DataCommand = 0xFE930000 + 0x10;
constexpr std::uint32_t kCmdRead = 0x100, kCmdStop = 0x200;

class I2cUncommonPaths : public HardwareTest {
 protected:
  std::shared_ptr<model::RegisterFileDevice> device = std::make_shared<model::RegisterFileDevice>();
  model::Scenario withDevice() {
    model::Scenario s;
    s.machine.devices.push_back({2, 0x30, device});
    return s;
  }
};

TEST_F(I2cUncommonPaths, AnNvsAreaProtocolWithANullInterfaceNamesNoBase) {
  device->poke(0x21, 0x9C);
  model::Scenario s = withDevice();
  // Hidden by earlier firmware, its registers left at the default base.
  s.machine.i2c[2].function.condition = model::ControllerCondition::Hidden;
  s.machine.i2c[2].function.memoryDecoding = true;
  s.machine.i2c[2].function.bar0 = 0xFE930000;
  start(s);
  static const EFI_GUID nvsGuid = NVS_AREA_PROTOCOL_GUID;
  platform().firmware().installProtocol(nvsGuid, nullptr);
  UINT8 value = 0;
  // The hidden controller is reached at the base the driver keeps by default.
  EXPECT_EQ(I2cReadRegister(2, 0x30, 0x21, 1, &value), EFI_SUCCESS);
  EXPECT_EQ(value, 0x9C);
}

TEST_F(I2cUncommonPaths, AReadWithoutStopQueuesPlainReadCommandsAndKeepsTheBus) {
  device->poke(0x21, 0x9C);
  device->poke(0x22, 0x5A);
  start(withDevice());
  UINT8 reg = 0x21;
  ASSERT_EQ(I2cWriteBytes(2, 0x30, 1, &reg, TRUE, FALSE), EFI_SUCCESS);
  UINT8 bytes[2] = {};
  ASSERT_EQ(I2cReadBytes(bytes, FALSE, bytes + 2), EFI_SUCCESS);
  EXPECT_EQ(bytes[0], 0x9C);
  EXPECT_EQ(bytes[1], 0x5A);
  std::vector<std::uint64_t> reads;
  for (const auto &a : writesIn(kBus2DataCommand, 4))
    if (a.value & kCmdRead) reads.push_back(a.value);
  EXPECT_EQ(reads, (std::vector<std::uint64_t>{kCmdRead, kCmdRead}));
  // The last byte then ends with a STOP.
  UINT8 last = 0;
  ASSERT_EQ(I2cReadBytes(&last, TRUE, &last + 1), EFI_SUCCESS);
  EXPECT_EQ(writesIn(kBus2DataCommand, 4).back().value, kCmdRead | kCmdStop);
}

}  // namespace
