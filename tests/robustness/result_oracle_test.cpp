// The result oracle: a reading operation's value is made of bytes a device
// answered in the call, by the bits its rules take from each, or is the
// operation's failure value with the failure seen. A table of calls of
// every variant with the wire they had.
#include <gtest/gtest.h>

#include "model/robustness/checked_run.h"
#include "model/robustness/result_oracle.h"
#include "model/scenario/scenario_json.h"

namespace {

using Wire = std::vector<model::I2cTransaction>;

model::I2cTransaction segment(bool read, std::vector<std::uint8_t> bytes, bool acked = true) {
  return {6, 0x6E, read, std::move(bytes), acked, 0, 0};
}

// Register reads as the wire shows them: the number written, then the byte.
Wire reads(std::initializer_list<std::uint8_t> answers) {
  Wire wire;
  std::uint8_t reg = 0x10;
  for (const std::uint8_t answer : answers) {
    wire.push_back(segment(false, {reg++}));
    wire.push_back(segment(true, {answer}));
  }
  return wire;
}

Wire with(Wire wire, const model::I2cTransaction &more) {
  wire.push_back(more);
  return wire;
}

std::uint64_t answeredBytes(const Wire &wire) {
  std::uint64_t n = 0;
  for (const auto &s : wire)
    if (s.read) n += s.bytes.size();
  return n;
}

TEST(ResultOracle, AcceptsOnlyBytesAnsweredInTheCallOrTheFailureValue) {
  const Wire nacked = {segment(false, {0x10}, false)};
  const Wire adcPolls = reads({0x01, 0x21, 0x05, 0x20, 0x02});  // status, control, status, control, high byte
  const std::uint64_t kUnset = ~0ull;
  struct Case {
    const char *name;
    std::uint8_t pmicType;
    const char *operation;
    const char *out;  // "" for the result
    std::uint64_t value;
    Wire wire;
    std::uint64_t taken = kUnset, empty = 0;  // taken: the bytes answered unless given
    bool violated = false;
  } cases[] = {
      // One byte as it came.
      {"the byte answered", 0, "ReadRegister", "", 0x5A, reads({0x5A})},
      {"a byte of the previous read", 0, "ReadRegister", "", 0x33, reads({0x5A}), kUnset, 0, true},
      {"0xFF though the byte arrived", 0, "ReadRegister", "", 0xFF, reads({0x5A}), kUnset, 0, true},
      {"0xFF for a NACK", 0, "ReadRegister", "", 0xFF, nacked},
      {"0 for a NACK, where a failed read gives 0xFF", 1, "ReadRegister", "", 0x00, nacked, kUnset, 0, true},
      {"0xFF when the driver took no byte", 0, "ReadRegister", "", 0xFF, reads({0x5A}), 0},
      {"0xFF after a read of an empty FIFO", 0, "ReadRegister", "", 0xFF, reads({0x5A}), 1, 1},
      {"0 for a NACK on variant 3", 3, "TakeEvents", "", 0x00, nacked},
      {"0xFF for a NACK on variant 3", 3, "TakeEvents", "", 0xFF, nacked, kUnset, 0, true},
      // Bytes put together.
      {"a counter of the bytes read", 1, "ReadCounter24", "", 0x030201, reads({0x01, 0x02, 0x03})},
      {"a counter wider than its bytes", 1, "ReadCounter24", "", 0x03020100, reads({0x01, 0x02, 0x03}), kUnset, 0, true},
      {"an event word of the two bytes", 0, "GetEventWord", "", 0x1281, reads({0x12, 0x81})},
      {"an event word with a byte shifted in", 0, "GetEventWord", "", 0x0581, reads({0x12, 0x81}), kUnset, 0, true},
      {"ADC result of high and low byte", 1, "ReadAdcRaw", "", 0x234, with(adcPolls, segment(true, {0x34}))},
      {"ADC low byte never read", 1, "ReadAdcRaw", "", 0x2FF, adcPolls, kUnset, 0, true},
      {"ADC low byte's read given up", 1, "ReadAdcRaw", "", 0x2FF, with(adcPolls, segment(false, {0x55}))},
      {"ADC: no conversion completed", 1, "ReadAdcRaw", "", 0, reads({0x01, 0x21})},
      {"12-bit voltage times 11/10 of a silent PMIC", 2, "GetBatteryVoltage", "", 4504, nacked},
      {"voltage above what 12 bits give", 2, "GetBatteryVoltage", "", 5000, reads({0xFF, 0xFF}), kUnset, 0, true},
      {"battery id of a silent variant 3", 3, "GetBatteryId", "", 0, nacked},
      {"battery id invented by a silent variant 3", 3, "GetBatteryId", "", 5, nacked, kUnset, 0, true},
      {"battery id above the largest scale", 3, "GetBatteryId", "", 2000, reads({0x02, 0xFF, 0x1F}), kUnset, 0, true},
      // Bits and flags taken from bytes.
      {"status bits of four reads", 0, "GetStatusBits4", "", 0x05, reads({0x01, 0x00, 0x01, 0x00})},
      {"status bits of a silent PMIC", 0, "GetStatusBits4", "", 0x0F, nacked},
      {"a status bit no read supplies", 0, "GetStatusBits4", "", 0x10, reads({0x01, 0x00, 0x01, 0x00}), kUnset, 0, true},
      {"VBUS of a silent variant 0", 0, "IsVbusPresent", "", 1, nacked},
      {"no VBUS from a silent variant 0", 0, "IsVbusPresent", "", 0, nacked, kUnset, 0, true},
      {"a BOOLEAN of 2", 0, "IsDcInPresent", "", 2, reads({0x02}), kUnset, 0, true},
      {"state A: bit 4 set", 0, "QueryStateA", "", 0, reads({0x10})},
      {"state A TRUE though bit 4 is set", 0, "QueryStateA", "", 1, reads({0x10}), kUnset, 0, true},
      {"state A of a silent variant 3", 3, "QueryStateA", "", 1, nacked},
      {"gauge idle with bits 5 and 3 set", 2, "IsGaugeIdle", "", 1, reads({0x28}), kUnset, 0, true},
      {"gauge idle", 2, "IsGaugeIdle", "", 1, reads({0x00})},
      {"events C from bit 3 of the first byte", 2, "GetEventsC", "events", 0x01, reads({0x08, 0x00})},
      {"events C from no set bit", 2, "GetEventsC", "events", 0x01, reads({0x00, 0x00}), kUnset, 0, true},
      {"events B of a silent PMIC", 1, "GetEventsB", "events", 0x1C, nacked},
      {"events B from a clear byte", 1, "GetEventsB", "events", 0x1C, reads({0x00}), kUnset, 0, true},
      {"device ids of a silent variant 1", 1, "GetDeviceId", "idB", 0x07, nacked},
      {"device id beyond its two bits", 1, "GetDeviceId", "idA", 0x04, reads({0xFF}), kUnset, 0, true},
      {"no event pending", 1, "PeekEvents", "events", 0, reads({0x5A})},
      {"an event byte not read", 1, "PeekEvents", "events", 0x80, reads({0x5A}), kUnset, 0, true},
      {"no event pending from a silent PMIC", 2, "PeekEvents", "events", 0, nacked, kUnset, 0, true},
      {"an operation that reads nothing it returns", 0, "InitGpio", "", 0x1234, reads({0x5A})},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    model::PmicOutcome outcome;
    if (*c.out != '\0') outcome.outs = {{c.out, c.value}};
    else outcome.result = c.value;
    const std::uint64_t taken = c.taken == kUnset ? answeredBytes(c.wire) : c.taken;
    const auto violation = model::checkResult(c.operation, outcome, {}, c.pmicType, c.wire, taken, c.empty);
    EXPECT_EQ(violation.has_value(), c.violated) << (violation ? violation->detail : "");
  }
}

}  // namespace

namespace {

// ReadAdcRaw of variant 1 after a conversion's status polls: the data bytes'
// reads never reach the wire when the controller's configuration space has
// gone (reads all ones) in the middle of the call. The failure byte in the
// value is the failed read's, and the configuration reads that answered all
// ones are the failure seen; without them the same value is invented.
TEST(ResultOracle, AControllerThatCouldNotBeReachedIsAFailureSeen) {
  const Wire polls = reads({0x01, 0x01, 0x02});
  model::PmicOutcome outcome;
  outcome.result = 0x3FF;
  const std::uint64_t taken = answeredBytes(polls);
  EXPECT_TRUE(model::checkResult("ReadAdcRaw", outcome, {}, 1, polls, taken, 0, 0).has_value());
  EXPECT_FALSE(model::checkResult("ReadAdcRaw", outcome, {}, 1, polls, taken, 0, 1).has_value());
}

}  // namespace

namespace {

// GetEventsA's failed read as each variant's driver reports it, always with
// an error status: variants 1 and 2 store 0, also when the PMIC answered
// 0xFF (their register read gives 0xFF for a failure and cannot tell the
// two apart); variant 3 reads straight into the caller's byte and leaves it
// as it was. A driver that invents a value, or hides the failure behind
// EFI_SUCCESS, is caught.
TEST(ResultOracle, GetEventsAFailsAsEachVariantReportsAFailedRead) {
  constexpr std::uint64_t kSuccess = 0, kDeviceError = 0x8000000000000007ull;
  const Wire nacked = {segment(false, {0x22}, false)};
  struct Case {
    const char *name;
    std::uint8_t pmicType;
    std::uint64_t events, passedIn, status;
    Wire wire;
    bool violated = false;
  } cases[] = {
      {"variant 1: flags of the byte", 1, 0x05, 0xA5, kSuccess, reads({0x03})},
      {"variant 1: 0 with an error for an answered 0xFF", 1, 0x00, 0xA5, kDeviceError, reads({0xFF})},
      {"variant 2: 0 with an error for an answered 0xFF", 2, 0x00, 0xA5, kDeviceError, reads({0xFF})},
      {"variant 2: 0 with an error for a NACK", 2, 0x00, 0xA5, kDeviceError, nacked},
      {"variant 1: 0xFF's 0 reported as success", 1, 0x00, 0xA5, kSuccess, reads({0xFF}), true},
      {"variant 2: 0 with an error for a byte that is no failure", 2, 0x00, 0xA5, kDeviceError, reads({0x5A}), true},
      {"variant 1: the caller's byte kept", 1, 0x05, 0x05, kDeviceError, reads({0xFF}), true},
      {"variant 3: the byte read", 3, 0x5A, 0xA5, kSuccess, reads({0x5A})},
      {"variant 3: the caller's byte kept with an error", 3, 0xA5, 0xA5, kDeviceError, nacked},
      {"variant 3: the caller's byte kept with an error after a byte given up", 3, 0xA5, 0xA5, kDeviceError,
       with(reads({}), segment(false, {0x22}))},
      {"variant 3: the caller's byte kept though the read succeeded", 3, 0xA5, 0xA5, kSuccess, reads({0x5A}), true},
      {"variant 3: the caller's byte kept with success after a NACK", 3, 0xA5, 0xA5, kSuccess, nacked, true},
      {"variant 3: 0 stored over the caller's byte after a NACK", 3, 0x00, 0xA5, kDeviceError, nacked, true},
      {"variant 3: a byte no device answered, with an error", 3, 0x33, 0xA5, kDeviceError, nacked, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    model::PmicOutcome outcome;
    outcome.result = c.status;
    outcome.outs = {{"events", c.events}};
    const auto violation =
        model::checkResult("GetEventsA", outcome, {{"events", c.passedIn}}, c.pmicType, c.wire, answeredBytes(c.wire), 0);
    EXPECT_EQ(violation.has_value(), c.violated) << (violation ? violation->detail : "");
  }
}

// The same failures through the driver on the model, judged by the checked
// run's oracles: an event register that answers 0xFF on variants 1 and 2,
// and variant 3's event register refused, with a caller's byte to keep.
TEST(ResultOracle, AFailedEventReadOfTheDriverHoldsTheOracles) {
  const char *const scenarios[] = {
      R"({"platform_info": {"pmic_type": 1},
          "machine": {"devices": [{"kind": "variant1_pmic", "registers": {"0x12": "0xFF"}}]},
          "pmic_calls": ["GetEventsA"]})",
      R"({"platform_info": {"pmic_type": 2},
          "machine": {"devices": [{"kind": "variant2_pmic", "registers": {"0x02": "0xFF"}}, {"kind": "charger"}]},
          "pmic_calls": ["GetEventsA"]})",
      R"({"platform_info": {"pmic_type": 3},
          "machine": {"devices": [{"kind": "variant3_board", "pmic": {"refused_registers": [34]}}]},
          "pmic_calls": [{"op": "GetEventsA", "events": "0xA5"}]})",
  };
  for (const char *text : scenarios) {
    SCOPED_TRACE(text);
    const model::ScenarioDocument document = model::parseScenario(text);
    model::Platform platform(document.scenario);
    model::FaultPlan plan;
    model::FaultInjector injector(platform, plan);
    const model::CheckedRun run = model::runChecked(platform, injector, platform.hobList(), document.pmicCalls);
    ASSERT_EQ(run.bootStatus, 0u);
    ASSERT_EQ(run.times.size(), 2u) << "the boot and GetEventsA";
    EXPECT_FALSE(run.violation) << run.violation->oracle << ": " << run.violation->detail;
  }
}

}  // namespace
