// The result oracle: a register-reading operation's value is made of bytes a
// device answered in the call, or is the failed read's byte with the failure
// seen. A table of calls with the wire they had.
#include <gtest/gtest.h>

#include "model/robustness/result_oracle.h"

namespace {

model::I2cTransaction segment(bool read, std::vector<std::uint8_t> bytes, bool acked = true) {
  return {6, 0x6E, read, std::move(bytes), acked, 0, 0};
}

TEST(ResultOracle, AcceptsOnlyBytesAnsweredInTheCallOrTheFailedReadsByte) {
  const std::vector<model::I2cTransaction> answered = {segment(false, {0x10}), segment(true, {0x5A})};
  const std::vector<model::I2cTransaction> nacked = {segment(false, {0x10}, false)};
  const std::vector<model::I2cTransaction> counter = {segment(true, {0x03}), segment(true, {0x02}),
                                                      segment(true, {0x01})};
  struct Case {
    const char *name;
    const char *operation;
    std::uint64_t value;
    std::uint8_t pmicType;
    const std::vector<model::I2cTransaction> *wire;
    std::uint64_t taken, empty;
    bool violated;
  } cases[] = {
      {"the byte answered", "ReadRegister", 0x5A, 0, &answered, 1, 0, false},
      {"a byte of the previous read", "ReadRegister", 0x33, 0, &answered, 1, 0, true},
      {"0 though the byte arrived", "ReadRegister", 0x00, 0, &answered, 1, 0, true},
      {"0xFF though the byte arrived", "ReadRegister", 0xFF, 0, &answered, 1, 0, true},
      {"0xFF for a NACK", "ReadRegister", 0xFF, 0, &nacked, 0, 0, false},
      {"0 for a NACK, where a failed read gives 0xFF", "ReadRegister", 0x00, 1, &nacked, 0, 0, true},
      {"0 for a NACK on variant 3", "TakeEvents", 0x00, 3, &nacked, 0, 0, false},
      {"0xFF when the driver took no byte", "ReadRegister", 0xFF, 0, &answered, 0, 0, false},
      {"0xFF after a read of an empty FIFO", "ReadRegister", 0xFF, 0, &answered, 1, 1, false},
      {"a counter of the bytes read", "ReadCounter24", 0x030201, 1, &counter, 3, 0, false},
      {"a counter wider than its bytes", "ReadCounter24", 0x03020100, 1, &counter, 3, 0, true},
      {"no event pending", "PeekEvents", 0, 1, &answered, 1, 0, false},
      {"an event byte not read", "PeekEvents", 0x80, 1, &answered, 1, 0, true},
      {"an operation that computes its value", "GetBatteryVoltage", 0x2C4, 0, &answered, 1, 0, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    model::PmicOutcome outcome;
    if (std::string_view(c.operation) == "PeekEvents") outcome.outs = {{"events", c.value}};
    else outcome.result = c.value;
    const auto violation = model::checkResult(c.operation, outcome, c.pmicType, *c.wire, c.taken, c.empty);
    EXPECT_EQ(violation.has_value(), c.violated) << (violation ? violation->detail : "");
  }
}

}  // namespace
