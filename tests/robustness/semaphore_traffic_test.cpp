// The semaphore oracle judges the bus-6 traffic against the power unit's
// record of the driver's ownership, and blames an operation only for a
// semaphore state the driver brought about.
#include <gtest/gtest.h>

#include "i2c/i2c_register_access.h"
#include "i2c/i2c_transfer.h"
#include "model/devices/register_file_device.h"
#include "model/robustness/semaphore_traffic.h"
#include "model/robustness/wire_log.h"
#include "soc/pmic_bus_semaphore.h"

namespace {

constexpr std::uint8_t kPmic = 0x6E;
constexpr std::uint32_t kNeedsSemaphore = 0x100;

struct SemaphorePlatform {
  explicit SemaphorePlatform(std::optional<model::Nanoseconds> grantLatency = 20'000,
                             std::uint32_t semaphoreBeforeBoot = 0)
      : platform(scenario(grantLatency, semaphoreBeforeBoot)), wire(platform.machine()) {
    platform.boot();
  }
  static model::Scenario scenario(std::optional<model::Nanoseconds> grantLatency, std::uint32_t semaphore) {
    model::Scenario s;
    s.machine.powerUnit.registers[model::PowerUnit::kRegPmicBusConfig] = kNeedsSemaphore;
    s.machine.powerUnit.registers[model::PowerUnit::kRegPmicBusSemaphore] = semaphore;
    s.machine.powerUnit.grantLatency = grantLatency;
    s.machine.devices = {{PMIC_I2C_BUS, kPmic, std::make_shared<model::RegisterFileDevice>()}};
    return s;
  }
  std::optional<model::Violation> traffic() {
    platform.clock().advance(1'000'000);  // the last STOP leaves the wire
    platform.machine().catchUp();
    return model::checkBusOwnership(platform.machine().powerUnit(), wire.segments());
  }
  model::Platform platform;
  model::WireLog wire;
};

TEST(SemaphoreTrafficOracle, PassesARegisterWriteMadeWhileTheDriverOwnsTheBus) {
  SemaphorePlatform p;
  UINT8 value = 0x5A;
  ASSERT_EQ(I2cWriteRegister(PMIC_I2C_BUS, kPmic, 0x10, 1, &value), EFI_SUCCESS);
  ASSERT_FALSE(p.wire.segments().empty());
  EXPECT_FALSE(p.traffic());
}

TEST(SemaphoreTrafficOracle, FailsATransferOnBus6ThatNeverTookTheSemaphore) {
  SemaphorePlatform p;
  UINT8 bytes[] = {0x10, 0x5A};
  ASSERT_EQ(I2cWriteBytes(PMIC_I2C_BUS, kPmic, 2, bytes, TRUE, TRUE), EFI_SUCCESS);
  // The register still reads free after the operation: a look at it alone passes.
  EXPECT_FALSE(model::checkSemaphoreGivenBack(p.platform.machine().powerUnit(), 0));
  const auto violation = p.traffic();
  ASSERT_TRUE(violation);
  EXPECT_EQ(violation->oracle, "semaphore");
}

TEST(SemaphoreTrafficOracle, PassesATransferAfterTheDriverWaitedOutASemaphoreNeverGranted) {
  SemaphorePlatform p(std::nullopt);
  UINT8 value = 0x5A;
  (void)I2cWriteRegister(PMIC_I2C_BUS, kPmic, 0x10, 1, &value);
  ASSERT_FALSE(p.wire.segments().empty());
  EXPECT_FALSE(p.traffic());
}

TEST(SemaphoreTrafficOracle, FailsATransferRightAfterAGrantWasGivenBack) {
  SemaphorePlatform p;
  ASSERT_EQ(AcquirePmicBusSemaphore(), EFI_SUCCESS);
  ReleasePmicBusSemaphore();
  UINT8 bytes[] = {0x10, 0x5A};
  (void)I2cWriteBytes(PMIC_I2C_BUS, kPmic, 2, bytes, TRUE, TRUE);
  ASSERT_TRUE(p.traffic());
}

// The driver skips acquiring when the register reads owned: a transfer without
// the semaphore is excused only when the last reading before it showed the
// owned bit through a garbled answer, not for a garbled reading further back
// or one that came after the transfer began.
TEST(SemaphoreTrafficOracle, ExcusesOnlyATransferWhoseLastReadingWasGarbledIntoOwned) {
  struct Case {
    const char *name;
    std::vector<std::pair<model::Nanoseconds, bool>> readings;  // before the transfer (negative: after it began)
    bool violated;
  } cases[] = {
      {"no reading", {}, true},
      {"an honest reading", {{1'000, false}}, true},
      {"the last reading garbled", {{1'000, false}, {500, true}}, false},
      {"a garbled reading, then an honest one", {{1'000, true}, {500, false}}, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SemaphorePlatform p;
    p.platform.clock().advance(10'000);
    const model::Nanoseconds begin = p.platform.clock().now();
    UINT8 bytes[] = {0x10, 0x5A};
    ASSERT_EQ(I2cWriteBytes(PMIC_I2C_BUS, kPmic, 2, bytes, TRUE, TRUE), EFI_SUCCESS);
    const auto segments = p.wire.segments();
    ASSERT_FALSE(segments.empty());
    ASSERT_GE(segments.front().start, begin);
    std::vector<model::SemaphoreReading> readings;
    for (const auto &[before, garbled] : c.readings) readings.push_back({begin - before, garbled});
    EXPECT_EQ(model::checkBusOwnership(p.platform.machine().powerUnit(), segments, readings).has_value(), c.violated);
  }
}

TEST(SemaphoreGivenBack, BlamesTheDriverForItsOwnRequestAndNotForThePlatformsState) {
  struct Case {
    const char *name;
    std::uint32_t beforeBoot;
    bool acquireAndKeep;
    bool violated;
  } cases[] = {
      {"free, nothing done", 0, false, false},
      {"a request the firmware left before the boot", model::PowerUnit::kSemaphoreRequest, false, false},
      {"ownership the firmware left before the boot", model::PowerUnit::kSemaphoreOwned, false, false},
      {"the driver acquired and kept the bus", 0, true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SemaphorePlatform p(20'000, c.beforeBoot);
    if (c.acquireAndKeep) ASSERT_EQ(AcquirePmicBusSemaphore(), EFI_SUCCESS);
    EXPECT_EQ(model::checkSemaphoreGivenBack(p.platform.machine().powerUnit(), c.beforeBoot).has_value(), c.violated);
  }
}

}  // namespace
