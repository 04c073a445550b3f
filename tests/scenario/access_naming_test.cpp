// Each primitive access among a call's traffic names the device and the
// register it reached, as the model's own devices decode the address; the
// lines are gathered only when asked for, and what failed in a call is
// counted the same whether they are.
#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "model/platform.h"
#include "model/scenario/scenario_json.h"
#include "tools/platsim/pmic_report.h"
#include "tools/platsim/session.h"

namespace {

using model::AddressSpace;

// Parses a scenario, builds the platform and runs its PMIC calls, all in the constructor. A test
// then only inspects the finished session, or questions the machine, which stays alive beside it.
struct HostRun {
  HostRun(const char *json, bool listAccesses)
      : doc(model::parseScenario(json)), platform(doc.scenario), driver(platform),
        session(platsim::runSession(platform, driver, doc.pmicCalls, {nullptr, false, false, listAccesses})) {}
  // The members are initialised in the order they are declared, and each one uses those before it:
  // the platform needs the parsed scenario, the driver the platform, and the session all three.
  // Reordering them would use objects before they are built.
  model::ScenarioDocument doc;
  model::Platform platform;
  model::HostDriver driver;
  platsim::Session session;
};

constexpr const char *kReadRegister = R"({"pmic_calls": [{"op": "ReadRegister", "register": "0x00"}]})";

TEST(AccessNaming, TheAddressMapNamesTheDeviceAndRegisterAnAddressReaches) {
  HostRun run(kReadRegister, false);
  const auto &map = run.platform.machine().addressMap();
  // The window's base is asked of the function, so the cases hold wherever the scenario or the
  // boot puts it.
  const std::uint64_t bar = run.platform.machine().i2cFunction(6).registerWindow()->base;
  // An empty register name means that the device claims the address but has no name for what lies
  // there. Configuration addresses are composed as device << 15 plus function << 12 plus register,
  // so 0x18, 7 and 0x04 give the command register of 00:18.7, the same place that the next test
  // finds in the report.
  const struct {
    AddressSpace space;
    std::uint64_t address;
    const char *device;
    const char *reg;
  } cases[] = {
      {AddressSpace::Memory, bar + 0x70, "I2C controller 6", "status"},
      {AddressSpace::Memory, bar + 0x10, "I2C controller 6", "data command"},
      {AddressSpace::Memory, bar + 0x08, "I2C controller 6", ""},  // a register the controller does not have
      {AddressSpace::Memory, model::kEcamBase + (0x18 << 15) + (7 << 12) + 0x04, "I2C controller 6", "command"},
      {AddressSpace::Memory, model::kEcamBase + 0xD0, "sideband mailbox", "control"},
      {AddressSpace::Memory, model::kEcamBase + (0x1F << 15) + 0x44, "platform controller", "power-management base"},
      {AddressSpace::Memory, model::kEcamBase + (0x02 << 15), "no function", ""},
      {AddressSpace::Memory, 0xFED03034, "power-management block", "function disable"},
      {AddressSpace::Memory, 0xFED030B0, "fixed platform register", ""},  // before the block that covers it
      {AddressSpace::Io, 0x408, "PM timer", ""},
      {AddressSpace::Io, 0xCF9, "reset control", ""},
  };
  for (const auto &c : cases) {
    // An absent PCI function still yields a claim, described as "no function", so every case in
    // the table expects one.
    const auto claim = map.claim(c.space, c.address);
    ASSERT_TRUE(claim) << std::hex << c.address;
    const auto target = claim->describe();
    EXPECT_EQ(target.device, c.device) << std::hex << c.address;
    EXPECT_EQ(target.reg, c.reg) << std::hex << c.address;
  }
  // The counterpart of the table above: an address that no device decodes gives an empty claim,
  // not a claim with an empty name.
  EXPECT_FALSE(map.claim(AddressSpace::Memory, 0x1000)) << "nothing decodes low memory";
}

TEST(AccessNaming, ACallsAccessesAreListedByDeviceAndRegister) {
  HostRun run(kReadRegister, true);
  const std::uint64_t bar = run.platform.machine().i2cFunction(6).registerWindow()->base;
  const std::string text = platsim::pmicCallsText(run.session, platsim::allTrafficKinds());
  // The expected texts end at "0x" where the value is not what matters, and carry the full value
  // where it is fixed, such as the target address 0x6e.
  for (const std::string expected :
       {fmt::format("access    mmio r {:#010x} (I2C controller 6, status) -> 0x", bar + 0x70),
        fmt::format("access    mmio w {:#010x} (I2C controller 6, target address) := 0x0000006e", bar + 0x04),
        std::string("access    config w 00:18.7 0x04 (I2C controller 6, command) := 0x00000406"),
        std::string("access    config w 00:00.0 0xd0 (sideband mailbox, control) := 0x")})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  // The PM timer reads of a delay are the wait line, not accesses of their own.
  EXPECT_EQ(text.find("(PM timer)"), std::string::npos);

  const auto traffic = platsim::pmicCallsJson(run.session)[0]["traffic"];
  const auto status = std::find_if(traffic.begin(), traffic.end(), [&](const auto &line) {
    // The kind is tested first because the JSON object is const, and looking up a key it lacks is
    // undefined. Lines of other kinds need not have an address.
    return line["kind"] == "access" && line["address"] == bar + 0x70;
  });
  // Has to stop the test here, since the checks below dereference the iterator.
  ASSERT_NE(status, traffic.end());
  EXPECT_EQ((*status)["access"], "mmio_read");
  EXPECT_EQ((*status)["width"], 32);
  EXPECT_EQ((*status)["device"], "I2C controller 6");
  EXPECT_EQ((*status)["register_name"], "status");
}

TEST(AccessNaming, AccessesAreGatheredOnlyWhenAskedForAndChangeNoCount) {
  // A conversion that never finishes: a poll time-out, and a call of many polls.
  const char *json = R"({"machine": {"devices": [{"kind": "variant0_pmic", "conversion_time_ns": 100000000000}]},
                         "pmic_calls": ["GetBatteryVoltage"]})";
  // Two complete runs of one scenario that differ in the listing flag alone, so any difference
  // between their sessions is due to the listing.
  HostRun plain(json, false), listed(json, true);
  // The scenario's only call sits at index 1 of the session's operations, whereas the JSON report
  // of the calls starts at index 0.
  const auto &withoutAccesses = plain.session.operations.at(1);
  EXPECT_TRUE(std::none_of(withoutAccesses.traffic.begin(), withoutAccesses.traffic.end(),
                           [](const auto &line) { return line.kind == platsim::TrafficKind::Access; }));
  const auto &withAccesses = listed.session.operations.at(1);
  // Without this, the comparison of failures would also pass if the flag had no effect at all.
  EXPECT_TRUE(std::any_of(withAccesses.traffic.begin(), withAccesses.traffic.end(),
                          [](const auto &line) { return line.kind == platsim::TrafficKind::Access; }));
  // Comparing the JSON forms covers every counter that failuresJson writes, not just the one this
  // scenario provokes.
  EXPECT_EQ(platsim::failuresJson(withAccesses.failures), platsim::failuresJson(withoutAccesses.failures));
  // Pins the shared value, since two runs that both counted nothing would also be equal.
  EXPECT_EQ(withAccesses.failures.pollTimeouts, 1u);
}

}  // namespace
