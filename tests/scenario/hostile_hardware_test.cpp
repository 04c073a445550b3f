// The PMIC calls of the hostile-hardware scenarios give failed-read results
// where no byte came, the values of the registers asked for where one did,
// and failures where the controller is gone; after them the driver neither
// owns nor requests the PMIC bus, whatever the semaphore register answered,
// and a semaphore wait never granted lasts its 3000 polls of 10 us even on a
// stopped timer: on the host build and on the shipped image alike (which
// ImageAgainstHost also compares record for record).
#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "model/devices/power_unit.h"
#include "model/image_runner/image_driver.h"
#include "model/scenario/scenario_json.h"
#include "tests/scenario/inline_scenarios.h"
#include "tests/support/shipped_image.h"
#include "tools/platsim/session.h"

namespace {

struct Expected {
  const char *scenario;
  // Per PMIC call: its result, then its out-parameters, as name=value.
  std::vector<std::string> calls;
  model::Nanoseconds longestCall = 100'000'000;
};

// A call's outcome, as "result out=value ...", in hexadecimal.
std::string outcomeText(const model::PmicOutcome &outcome) {
  std::string text = outcome.result ? fmt::format("{:#x}", *outcome.result) : "void";
  for (const auto &[name, value] : outcome.outs) text += fmt::format(" {}={:#x}", name, value);
  return text;
}

const char *scenarioJson(const std::string &name) {
  for (const auto &s : scenario_tests::kHostileHardwareScenarios)
    if (name == s.name) return s.json;
  throw std::runtime_error("no such scenario: " + name);
}

constexpr std::uint64_t kDeviceError = 0x8000000000000007, kNotReady = 0x8000000000000006;
// A semaphore wait given up: 3000 polls of 10 us, with their sideband reads.
constexpr model::Nanoseconds kShortestTimeOut = 30'000'000, kLongestTimeOut = 40'000'000;

const Expected kExpected[] = {
    // A failed read everywhere: 0xFF bytes, no conversion result, no
    // revision table, the control register neither saved nor masked.
    {"byte_never_arrives", {"0xffff", "0x0 idA=0xff idB=0xff", fmt::format("{:#x} saved=0xff", kDeviceError), "0x0"}},
    {"byte_never_arrives_variant1", {"0x0"}},
    {"byte_never_arrives_variant2", {"0x1"}},
    // Each byte arrives after its read gave up: no read takes another's byte.
    // The transfer given up is over before the next one starts, so the
    // control register's write, made from the failed read's 0xFF, goes out.
    {"byte_arrives_late", {"0xff", "0xffff", "0x0 saved=0xff"}},
    // Decoding back on: the register's value again.
    {"decoding_lost_between_calls", {"0x2b", "0x2b"}},
    {"controller_disabled_between_calls", {"0x2b", "0xff", "0x1", fmt::format("{:#x}", kNotReady)}},
    // No usable NVS base: the visible controller's BAR serves.
    {"nvs_base_all_ones", {"0x2b"}},
    {"nvs_base_above_4gib", {"0x2b"}},
    // A hidden controller whose only base is in low memory: not driven.
    {"hidden_with_nvs_base_in_low_memory", {"0xff"}},
    // The BAR is the one base: no re-initialisation per transaction.
    {"nvs_base_differs_from_bar", {"0x0"}, 10'000'000},
    // The first transaction waits out the enable (10000 x 10 us) and the
    // room in the transmit FIFO, about 130 ms with their polls; the other
    // hundred-odd of InitPlatform's tables fail at once.
    {"hidden_held_in_reset_variant2", {"0x0"}, 150'000'000},
    // A request bit read back is withdrawn, not asked for anew: the bus is
    // granted afresh to each transaction and the register still answers.
    {"request_bit_in_every_semaphore_answer", {"0x2b", "0x0 idA=0x2b idB=0x1"}},
    {"request_bit_in_every_semaphore_answer_variant2", {"0x0", "0x0"}},
    // Every time-out lasts its 30 ms: the operations keep the bounds that
    // allow for one time-out per transaction.
    {"semaphore_never_granted_timer_stopped", {"0x0"}, 1'100'000'000},
    {"semaphore_never_granted_timer_stopped_variant3", {"0x0"}, 2'800'000'000},
};

class HostileHardware : public ::testing::TestWithParam<bool> {};

TEST_P(HostileHardware, CallsTakeTheirFailedPathsAndNoOtherByte) {
  const bool onImage = GetParam();
  for (const auto &expected : kExpected) {
    const model::ScenarioDocument document = model::parseScenario(scenarioJson(expected.scenario));
    model::Platform platform(document.scenario);
    std::unique_ptr<model::DriverUnderTest> driver;
    if (onImage)
      driver = std::make_unique<model::ImageDriver>(testing_support::shippedImage(), platform);
    else
      driver = std::make_unique<model::HostDriver>(platform);
    const platsim::Session session = platsim::runSession(platform, *driver, document.pmicCalls);
    std::vector<std::string> calls;
    for (const auto &op : session.operations) {
      if (op.name == "boot") continue;
      calls.push_back(outcomeText(op.outcome));
      EXPECT_LE(op.end - op.begin, expected.longestCall) << expected.scenario << " " << op.name;
    }
    EXPECT_EQ(calls, expected.calls) << expected.scenario;
    const std::uint32_t semaphore = platform.machine().powerUnit().value(model::PowerUnit::kRegPmicBusSemaphore);
    EXPECT_EQ(semaphore & (model::PowerUnit::kSemaphoreOwned | model::PowerUnit::kSemaphoreRequest), 0u)
        << expected.scenario << ": the driver still owns or requests the PMIC bus";
    std::vector<model::Nanoseconds> timeOuts;
    for (const auto &period : session.semaphore) {
      EXPECT_FALSE(period.open) << expected.scenario << ": a request or hold left standing";
      if (period.state == platsim::SemaphorePeriod::State::Requested && period.withdrawn)
        timeOuts.push_back(period.span.end - period.span.begin);
    }
    if (timeOuts.empty()) continue;
    EXPECT_GE(*std::ranges::min_element(timeOuts), kShortestTimeOut) << expected.scenario;
    EXPECT_LE(*std::ranges::max_element(timeOuts), kLongestTimeOut) << expected.scenario;
  }
}

INSTANTIATE_TEST_SUITE_P(HostAndImage, HostileHardware, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "image" : "host"; });

}  // namespace
