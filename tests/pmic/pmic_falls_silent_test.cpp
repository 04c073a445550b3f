// A PMIC that stops answering in the middle of an operation: variant 1's
// battery identification and conversion wait stop at the first failed
// transaction, give no result, and address the device no more.
#include <gtest/gtest.h>

#include "model/devices/register_file_device.h"
#include "model/platform.h"
#include "model/scenario/scenario_pmic_calls.h"
#include "startup/module_globals.h"

namespace {

// A register file that acknowledges its first `answered` addressed segments
// and none after them: a device that lost power or left the bus.
class FallsSilent final : public model::I2cDevice {
 public:
  explicit FallsSilent(unsigned answered) : answered_(answered) {}
  model::I2cAck start(model::I2cDirection direction, model::Nanoseconds at) override {
    if (answered_ == 0) return model::I2cAck::Nack;
    answered_--;
    return registers_.start(direction, at);
  }
  model::I2cAck write(std::uint8_t byte, model::Nanoseconds at) override { return registers_.write(byte, at); }
  std::optional<std::uint8_t> read(model::Nanoseconds at) override { return registers_.read(at); }
  void stop(model::Nanoseconds at) override { registers_.stop(at); }

 private:
  unsigned answered_;
  model::RegisterFileDevice registers_;
};

struct Case {
  const char *name;
  unsigned pmicType;
  std::uint8_t address;
  const char *slot;
  std::uint64_t value;   // the input or out-parameter's value
  unsigned answered;     // addressed segments answered before the device falls silent
  std::uint64_t result;
};

TEST(PmicFallsSilent, TheOperationEndsAtTheFirstFailureAndWritesNothingAfterIt) {
  // A register read is two segments (register number, then the read), a write one.
  const Case cases[] = {
      {"variant 1 battery identification: the first poll", 1, 0x5E, "IsBatteryIdValid", 0, 1, FALSE},
      {"variant 1 conversion: the status poll", 1, 0x5E, "ReadAdcRaw", 0, 9, 0},
      {"variant 1 conversion: the control poll", 1, 0x5E, "ReadAdcRaw", 0, 11, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    model::Scenario scenario;
    scenario.firmware.platformInfo->pmicType = c.pmicType;
    scenario.machine.devices = {{6, c.address, std::make_shared<FallsSilent>(c.answered)}};
    model::Platform platform(scenario);
    platform.boot();
    platform.trace().clear();
    const model::PmicSlot *slot = nullptr;
    for (const auto &s : model::pmicSlots())
      if (s.name == c.slot) slot = &s;
    ASSERT_TRUE(slot);
    const model::PmicCallRequest call{slot, {c.value}, {}, ""};
    const auto outcome = slot->invoke(*mPmicOps, call);
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(*outcome.result, c.result);
    platform.clock().advance(1'000'000);
    platform.machine().catchUp();
    bool failed = false;
    for (const auto &segment : platform.trace().all<model::I2cTransaction>()) {
      if (failed) EXPECT_FALSE(segment.acked) << "an answered segment after the failure";
      failed = failed || !segment.acked;
    }
    EXPECT_TRUE(failed);
  }
}

}  // namespace
