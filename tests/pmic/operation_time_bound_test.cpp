// Every operation of every variant, on its example platform and under each
// single fault (a silent device, a semaphore never granted or granted late, a
// stuck controller, a stopped or absent timer), and under the semaphore never
// granted with the timer stopped, ends within a bound of
// virtual time: it returns, or it resets the platform. Virtual time is deterministic, so the bound is an exact
// property of the driver, not a timing of this machine. The test prints the
// worst case of each operation and the fault that caused it.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "model/platform.h"
#include "model/scenario/scenario_json.h"
#include "model/scenario/scenario_pmic_calls.h"
#include "pmic/pmic_ops.h"
#include "startup/module_globals.h"

namespace {

using model::Nanoseconds;
using model::Platform;
using model::Scenario;

constexpr Nanoseconds kBound = 1'000'000'000;  // 1 s

// Where a prescribed sequence makes 1 s impossible: a register table or
// write sequence of N single transactions on bus 6, each of which must first
// wait out the semaphore (3000 passes of 10 us, about 36.6 ms with their
// accesses) and then goes ahead anyway. Variants 1 and 2 are not among them:
// their guard resets the platform at the first such time-out.
struct StatedBound {
  unsigned variant;
  const char *operation;
  Nanoseconds bound;
};
constexpr StatedBound kStatedBounds[] = {
    // The worst measured, semaphore never granted, rounded up.
    {0, "PreInit", 1'100'000'000},
    {0, "InitInterrupts", 1'200'000'000},
    {3, "InitPlatform", 2'800'000'000},
};

Nanoseconds boundOf(unsigned variant, const std::string &operation) {
  for (const auto &b : kStatedBounds)
    if (b.variant == variant && operation == b.operation) return b.bound;
  return kBound;
}

struct Fault {
  std::string name;
  std::function<void(Scenario &)> configure;
  std::function<void(Platform &)> afterBoot;
};

Scenario exampleOf(unsigned variant) {
  return model::loadScenarioFile(std::string(PROJECT_SOURCE_DIR) + "/scenarios/variant" + std::to_string(variant) +
                                 ".json")
      .scenario;
}

// The single faults of a variant's example platform, and one pair.
std::vector<Fault> faultsOf(unsigned variant, const Scenario &example) {
  std::vector<Fault> faults = {{"none", nullptr, nullptr}};
  for (std::size_t i = 0; i < example.machine.devices.size(); i++) {
    const auto &d = example.machine.devices[i];
    faults.push_back({"silent device at " + std::to_string(d.bus) + ":" + std::to_string(d.address),
                      [i](Scenario &s) { s.machine.devices.erase(s.machine.devices.begin() + static_cast<long>(i)); },
                      nullptr});
  }
  for (const unsigned bus : {2u, 6u}) {
    faults.push_back({"controller of bus " + std::to_string(bus) + " stuck active",
                      [bus](Scenario &s) { s.machine.i2c[bus].controller.stuckActive = true; }, nullptr});
  }
  auto semaphore = [](std::optional<Nanoseconds> latency) {
    return [latency](Scenario &s) {
      s.machine.powerUnit.registers[0x104] = 0x100;
      s.machine.powerUnit.grantLatency = latency;
    };
  };
  faults.push_back({"semaphore never granted", semaphore(std::nullopt), nullptr});
  faults.push_back({"semaphore granted after 40 ms", semaphore(Nanoseconds{40'000'000}), nullptr});
  faults.push_back({"timer stopped", nullptr, [](Platform &p) { p.machine().pmTimer().stopAt(0x123456); }});
  faults.push_back({"timer port reads all ones", nullptr, [](Platform &p) { p.machine().pmTimer().stopAt(0xFFFFFFFF); }});
  // Two at once: every semaphore wait on a stopped timer still lasts about
  // its 3000 x 10 us, so the bounds that allow for those waits hold. Not for
  // variants 1 and 2, whose guard resets the platform at the first time-out:
  // here nothing stops them there (the fault sweep's runs end at the reset).
  if (variant != 1 && variant != 2)
    faults.push_back({"semaphore never granted, timer stopped", semaphore(std::nullopt),
                      [](Platform &p) { p.machine().pmTimer().stopAt(0x123456); }});
  return faults;
}

// When the operation ended: its return, or the platform reset it requested
// before (port 0xCF9 written with bit 2 set), where on hardware it ends.
Nanoseconds endOf(const model::Trace &trace, Nanoseconds returnedAt) {
  for (const auto &r : trace.records())
    if (const auto *reset = std::get_if<model::ResetRequest>(&r.event); reset && (reset->value & 0x04) != 0)
      return r.time;
  return returnedAt;
}

struct WorstCase {
  Nanoseconds time = 0;
  std::string fault;
};

class OperationTimeBound : public ::testing::TestWithParam<unsigned> {};

// The table of worst cases this prints is the one the bounds above come from:
//   build/host/tests/test_pmic --gtest_filter='*OperationTimeBound*'
TEST_P(OperationTimeBound, EveryOperationReturnsWithinItsBoundUnderAnySingleFault) {
#if defined(__SANITIZE_ADDRESS__)
  // Virtual time is the same in every build; under the sanitizers these
  // fault paths run in each variant's own tests, and the several seconds of
  // virtual time per fault here would cost minutes.
  GTEST_SKIP() << "measured in the host build";
#endif
  const unsigned variant = GetParam();
  const Scenario example = exampleOf(variant);
  std::map<unsigned, WorstCase> worst;  // by slot number
  for (const Fault &fault : faultsOf(variant, example)) {
    Scenario scenario = example;
    if (fault.configure) fault.configure(scenario);
    for (const model::PmicSlot &slot : model::pmicSlots()) {
      Platform platform(scenario);
      platform.boot();
      ASSERT_NE(mPmicOps, nullptr);
      if (!slot.filled(*mPmicOps)) continue;
      if (fault.afterBoot) fault.afterBoot(platform);
      platform.trace().clear();
      model::PmicCallRequest call{&slot, std::vector<std::uint64_t>(slot.parameters.size(), 0), {}};
      const Nanoseconds begin = platform.clock().now();
      (void)slot.invoke(*mPmicOps, call);
      const Nanoseconds took = endOf(platform.trace(), platform.clock().now()) - begin;
      EXPECT_LE(took, boundOf(variant, slot.name)) << "variant " << variant << " " << slot.name << " under " << fault.name;
      // Among faults that cost the same, the first in the list is named.
      if (!worst.contains(slot.number) || took > worst[slot.number].time) worst[slot.number] = {took, fault.name};
    }
  }
  std::printf("%-8s %-24s %14s %12s  %s\n", "variant", "operation", "worst (us)", "bound (ms)", "under");
  for (const auto &[number, w] : worst) {
    const std::string &name = model::pmicSlots()[number - 1].name;
    std::printf("%-8u %-24s %14.1f %12llu  %s\n", variant, name.c_str(), static_cast<double>(w.time) / 1000.0,
                static_cast<unsigned long long>(boundOf(variant, name) / 1'000'000), w.fault.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, OperationTimeBound, ::testing::Range(0u, 5u),
                         [](const auto &info) { return "variant" + std::to_string(info.param); });

}  // namespace
