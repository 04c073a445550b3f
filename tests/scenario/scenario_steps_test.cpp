// Steps between PMIC calls: each form changes the state it names on the
// running platform, with the fields and checks of the same fields at boot;
// a bad step is rejected like any other scenario error. And the registry that
// `--list-devices` prints is the one the loader checks fields against.
#include <gtest/gtest.h>

#include "model/devices/charger.h"
#include "model/platform.h"
#include "model/scenario/scenario_devices.h"
#include "model/scenario/scenario_json.h"
#include "model/scenario/scenario_pmic_calls.h"
#include "tools/platsim/session.h"

namespace {

using model::parseScenario;

std::string errorOf(const std::string &json) {
  try {
    parseScenario(json);
  } catch (const model::ScenarioError &e) {
    return e.what();
  }
  return "(accepted)";
}

const model::ScenarioStep &stepAt(const model::ScenarioDocument &doc, std::size_t i) {
  return std::get<model::ScenarioStep>(doc.pmicCalls.at(i));
}

TEST(ScenarioSteps, ADeviceStepSetsOnlyTheFieldsItNamesWhenItRuns) {
  const auto doc = parseScenario(R"({"platform_info": {"pmic_type": 1}, "pmic_calls": [
      {"device": "charger", "registers": {"0x08": "0x40", "0x02": 7}, "label": "plugged in"}]})");
  // Each platform builds its own devices from the scenario; the step acts on
  // those of the platform it runs on.
  model::Platform platform(doc.scenario), other(doc.scenario);
  auto statusOn = [](model::Platform &on) {  // the charger's status byte, read over its bus as the driver would
    auto &bus = on.machine().i2cBus(model::Charger::kBus);
    bus.start({model::Charger::kAddress}, model::I2cDirection::Write, 0, 0);
    bus.write(model::Charger::kStatus, 0);
    bus.start({model::Charger::kAddress}, model::I2cDirection::Read, 0, 0);
    const auto value = bus.read(0);
    bus.stop(0);
    return value.value_or(0);
  };
  auto status = [&] { return statusOn(platform); };
  EXPECT_EQ(status(), 0x80);  // the default until the step runs
  const auto &step = stepAt(doc, 0);
  EXPECT_EQ(step.label, "plugged in");
  EXPECT_NE(step.text.find("charger"), std::string::npos);
  step.apply(platform);
  EXPECT_EQ(status(), 0x40);
  EXPECT_EQ(statusOn(other), 0x80);
}

TEST(ScenarioSteps, PowerUnitAndPlatformStepsSetTheirRegisters) {
  const auto doc = parseScenario(R"({"pmic_calls": [
      {"power_unit": {"registers": {"0x137": "0x5", "0x104": "0x100"}, "grant_latency_ns": null}},
      {"platform": {"fixed_registers": {"0xFED030BC": "0x11"}, "revision": "0x10"}},
      {"wait_ns": 2500}]})");
  model::Platform platform(doc.scenario);
  auto &machine = platform.machine();
  stepAt(doc, 0).apply(platform);
  stepAt(doc, 1).apply(platform);
  EXPECT_EQ(machine.powerUnit().value(0x137), 0x5u);
  EXPECT_EQ(machine.powerUnit().value(0x104), 0x100u);
  EXPECT_EQ(machine.fixedRegister(0xFED030BC), 0x11u);
  EXPECT_EQ(machine.fixedRegister(0xFED030B0), 0u);  // not named: unchanged
  EXPECT_EQ(machine.read(model::AddressSpace::Memory, 8, 0xE00F8008), 0x10u);
  // A request is now never granted.
  machine.powerUnit().writeRegister(model::PowerUnit::kRegPmicBusSemaphore, model::PowerUnit::kSemaphoreRequest);
  platform.clock().advance(10'000'000);
  EXPECT_FALSE(machine.powerUnit().driverOwnsBus());
  EXPECT_EQ(stepAt(doc, 2).wait, 2500u);
  EXPECT_FALSE(stepAt(doc, 2).apply);
}

TEST(ScenarioSteps, AControllerStepLaysItsFieldsOverTheControllersConditionsOfTheMoment) {
  const auto doc = parseScenario(R"({"machine": {"i2c": {"6": {"tx_fifo_depth": 8}}}, "pmic_calls": [
      {"i2c": {"6": {"stuck_active": true}}},
      {"i2c": {"6": {"held_in_reset": true, "enable_status_stuck_at": true}}}]})");
  model::Platform platform(doc.scenario);
  auto &controller = platform.machine().i2cController(6);
  stepAt(doc, 0).apply(platform);
  EXPECT_TRUE(controller.config().stuckActive);
  EXPECT_EQ(controller.config().txFifoDepth, 8u);  // what the step does not name stays
  EXPECT_FALSE(controller.inReset());
  stepAt(doc, 1).apply(platform);
  EXPECT_TRUE(controller.config().stuckActive);
  EXPECT_TRUE(controller.inReset());
  EXPECT_TRUE(controller.enabled());
}

// A scenario run by the host build of the driver, as platsim runs it: the
// boot, then the calls with the steps between them.
struct ScenarioRun {
  explicit ScenarioRun(const std::string &json)
      : document(parseScenario(json)), platform(document.scenario), driver(platform),
        session(platsim::runSession(platform, driver, document.pmicCalls)) {}

  // The records of one kind that PMIC call `call` (0 for the first) caused.
  template <typename Event>
  std::vector<Event> of(std::size_t call) {
    std::vector<Event> out;
    for (const auto &record : platsim::recordsOf(platform, session.operations.at(call + 1)))
      if (const auto *event = std::get_if<Event>(&record.event)) out.push_back(*event);
    return out;
  }
  // The values the call read at one address of memory.
  std::vector<std::uint64_t> readsAt(std::size_t call, std::uint64_t address) {
    std::vector<std::uint64_t> out;
    for (const auto &access : of<model::PrimitiveAccess>(call))
      if (access.kind == model::AccessKind::MmioRead && access.address == address) out.push_back(access.value);
    return out;
  }
  std::uint64_t result(std::size_t call) { return session.operations.at(call + 1).outcome.result.value(); }

  model::ScenarioDocument document;
  model::Platform platform;
  model::HostDriver driver;
  platsim::Session session;
};

// Bus 6's controller: PCI function 0:24.7, its BAR0 as the driver programs it.
constexpr std::uint64_t kBus6Function = 0xE00C7000;
constexpr std::uint64_t kBus6Registers = 0xFE970000;

TEST(StepsAfterTheBoot, AFunctionDisabledBetweenTwoCallsAnswersNowhereFromThenOn) {
  ScenarioRun run(R"({"pmic_calls": [{"op": "ReadRegister", "register": 0},
                             {"i2c": {"6": {"condition": "disabled"}}},
                             {"op": "ReadRegister", "register": 0}]})");
  const auto before = run.readsAt(0, kBus6Function);
  ASSERT_FALSE(before.empty());
  EXPECT_NE(before.front(), 0xFFFFFFFFu);
  const auto after = run.readsAt(1, kBus6Function);
  ASSERT_FALSE(after.empty());
  for (auto v : after) EXPECT_EQ(v, 0xFFFFFFFFu);
  // Its registers no longer decode: every access of the second call to them is unclaimed.
  bool touched = false;
  for (const auto &access : run.of<model::PrimitiveAccess>(1))
    if (access.address >= kBus6Registers && access.address < kBus6Registers + 0x1000) {
      touched = true;
      EXPECT_TRUE(access.unmapped) << std::hex << access.address;
    }
  EXPECT_TRUE(touched);
  EXPECT_TRUE(run.of<model::I2cTransaction>(1).empty());
  EXPECT_FALSE(run.of<model::I2cTransaction>(0).empty());
  // The power-management block shows the function disabled, as firmware that disabled it leaves it.
  EXPECT_EQ(run.platform.machine().pmBlock().value(0x34) >> 31, 1u);
}

// Other firmware moves the controller, hides its function and leaves the new
// base in the NVS area (bus 6's field at 0x258): the driver finds it there on
// its next call. Then the NVS area protocol goes away.
TEST(StepsAfterTheBoot, AHiddenFunctionIsFoundThroughTheNvsAreaAStepFilledIn) {
  ScenarioRun run(R"({"pmic_calls": [{"op": "ReadRegister", "register": 0},
                             {"i2c": {"6": {"condition": "hidden", "bar0": "0xFE990000"}}},
                             {"protocols": {"nvs_area": {"fields": {"0x258": "0xFE990000"}}}},
                             {"op": "ReadRegister", "register": 0},
                             {"protocols": {"nvs_area": null}},
                             {"op": "ReadRegister", "register": 0}]})");
  auto touches = [&](std::size_t call, std::uint64_t block) {
    for (const auto &access : run.of<model::PrimitiveAccess>(call))
      if (access.address >= block && access.address < block + 0x1000 && !access.unmapped) return true;
    return false;
  };
  EXPECT_TRUE(touches(0, kBus6Registers));
  EXPECT_FALSE(touches(0, 0xFE990000));
  for (auto v : run.readsAt(1, kBus6Function)) EXPECT_EQ(v, 0xFFFFFFFFu);  // hidden: all ones
  EXPECT_TRUE(touches(1, 0xFE990000));
  EXPECT_FALSE(touches(1, kBus6Registers));  // the old block no longer decodes
  EXPECT_EQ(run.result(1), run.result(0));
  EXPECT_FALSE(run.of<model::I2cTransaction>(1).empty());
  EXPECT_TRUE(run.platform.nvsArea().empty());
  bool notFound = false;
  for (const auto &call : run.of<model::FirmwareCall>(2)) notFound |= call.service == "LocateProtocol" && call.status != 0;
  EXPECT_TRUE(notFound);
  for (const auto &call : run.of<model::FirmwareCall>(1)) EXPECT_EQ(call.status, 0u) << call.service;
}

TEST(StepsAfterTheBoot, PlatformStepsSetThePmTimerCountTheCostsAndThePmBaseWhenTheyRun) {
  const auto doc = parseScenario(R"({"pmic_calls": [
      {"platform": {"pm_timer_start": "0xFFFFF0", "costs": {"port_ns": 5000}, "pm_base": "0xFED04002"}}]})");
  model::Platform platform(doc.scenario);
  auto &machine = platform.machine();
  platform.clock().advance(123'456'789);
  auto portRead = [&] { return machine.read(model::AddressSpace::Io, 32, model::kPmTimerPort); };
  const auto start = platform.clock().now();
  EXPECT_EQ(portRead(), model::pmTimerCount(start));  // unchanged until the step runs
  EXPECT_EQ(platform.clock().now() - start, 1000u);
  stepAt(doc, 0).apply(platform);
  const auto at = platform.clock().now();
  EXPECT_EQ(portRead(), 0xFFFFF0u);  // the count now
  EXPECT_EQ(platform.clock().now() - at, 5000u);
  // And it runs on from there, wrapping.
  EXPECT_EQ(portRead(), (0xFFFFF0 + model::pmTimerCount(at + 5000) - model::pmTimerCount(at)) & model::kPmTimerMask);
  EXPECT_EQ(machine.costs().mmio, 300u);  // not named: unchanged
  EXPECT_EQ(machine.read(model::AddressSpace::Memory, 32, 0xE00F8044), 0xFED04002u);
  EXPECT_EQ(machine.read(model::AddressSpace::Memory, 32, 0xFED04034), machine.pmBlock().value(0x34));
}

// InitPlatform programs the power unit's PMIC bus configuration (0x104) from
// the platform policy's byte 16, located on each call.
TEST(StepsAfterTheBoot, APolicyStepChangesWhatTheNextInitPlatformWrites) {
  ScenarioRun run(R"({"pmic_calls": ["InitPlatform",
                             {"protocols": {"platform_policy": {"byte16": 1}}},
                             "InitPlatform",
                             {"protocols": {"platform_policy": null}},
                             "InitPlatform"]})");
  auto busConfigWrite = [&](std::size_t call) {
    for (const auto &m : run.of<model::SidebandMessage>(call))
      if (m.write && m.reg == 0x104) return m.value;
    ADD_FAILURE() << "no write of 0x104 in call " << call;
    return 0u;
  };
  const auto platformDefault = busConfigWrite(0);  // byte 0: the platform's default
  EXPECT_NE(platformDefault, 0u);
  EXPECT_EQ(busConfigWrite(1), 0u);  // byte set: the default is overridden
  EXPECT_EQ(busConfigWrite(2), platformDefault);  // no policy: as a zero byte
  EXPECT_TRUE(run.platform.platformPolicy().empty());
}

TEST(ScenarioSteps, BadStepsAreRejectedWithTheirPathAndTheReason) {
  const std::pair<const char *, const char *> cases[] = {
      {R"({"pmic_calls": [{"device": "variant9_pmic"}]})",
       "scenario.pmic_calls[0].device: \"variant9_pmic\" is not a device kind"},
      {R"({"pmic_calls": [{"device": "charger"}]})", "scenario.pmic_calls[0].device: the platform has no charger device"},
      {R"({"pmic_calls": [{"device": "variant0_pmic", "battery_volts": 5}]})",
       "scenario.pmic_calls[0]: unknown field \"battery_volts\""},
      {R"({"pmic_calls": [{"device": "variant0_pmic", "battery_voltage": "0x400"}]})",
       "scenario.pmic_calls[0].battery_voltage: 0x400 is out of range (at most 0x3ff)"},
      {R"({"pmic_calls": [{"device": "variant0_pmic", "primary": {"0x20": "0x100"}}]})",
       "scenario.pmic_calls[0].primary.0x20"},
      {R"({"machine": {"devices": [{"kind": "register_file", "bus": 1, "address": 2},
                                   {"kind": "register_file", "bus": 1, "address": 3}]},
           "pmic_calls": [{"device": "register_file", "registers": {"0": 1}}]})",
       "scenario.pmic_calls[0]: the platform has several register_file devices: give \"bus\" and \"address\""},
      {R"({"pmic_calls": [{"power_unit": {"registers": {"0x137": "0x100000000"}}}]})",
       "scenario.pmic_calls[0].power_unit.registers.0x137"},
      {R"({"pmic_calls": [{"power_unit": {"grant_latency": 5}}]})",
       "scenario.pmic_calls[0].power_unit: unknown field \"grant_latency\""},
      {R"({"pmic_calls": [{"platform": {"fixed_registers": {"0xFED00000": 1}}}]})",
       "0xfed00000 is not one of the fixed platform registers"},
      {R"({"pmic_calls": [{"i2c": {"6": {"condition": "gone"}}}]})",
       "scenario.pmic_calls[0].i2c.6.condition: \"gone\" is not one of"},
      {R"({"pmic_calls": [{"i2c": {"6": {"bar0": "0x100000000"}}}]})", "scenario.pmic_calls[0].i2c.6.bar0"},
      {R"({"pmic_calls": [{"i2c": {"7": {}}}]})", "scenario.pmic_calls[0].i2c.7: \"7\" is not an I2C bus number"},
      {R"({"pmic_calls": [{"i2c": {"6": {"tx_fifo_depth": 0}}}]})",
       "scenario.pmic_calls[0].i2c.6.tx_fifo_depth: 0 is out of range (at least 1)"},
      {R"({"pmic_calls": [{"platform": {"pm_base": "0x100000000"}}]})", "scenario.pmic_calls[0].platform.pm_base"},
      {R"({"pmic_calls": [{"platform": {"pm_timer_start": "0x1000000"}}]})",
       "scenario.pmic_calls[0].platform.pm_timer_start: 0x1000000 is out of range (at most 0xffffff)"},
      {R"({"pmic_calls": [{"platform": {"costs": {"mmio_ns": 1000001}}}]})",
       "scenario.pmic_calls[0].platform.costs.mmio_ns: 0xf4241 is out of range"},
      {R"({"pmic_calls": [{"platform": {"costs": {"bus_ns": 1}}}]})",
       "scenario.pmic_calls[0].platform.costs: unknown field \"bus_ns\""},
      {R"({"pmic_calls": [{"protocols": {"nvs_area": {"fields": {"0xFF9": 1}}}}]})",
       "scenario.pmic_calls[0].protocols.nvs_area.fields.0xFF9: offset lies beyond the NVS area"},
      {R"({"pmic_calls": [{"protocols": {"platform_policy": {"byte16": 256}}}]})",
       "scenario.pmic_calls[0].protocols.platform_policy.byte16"},
      {R"({"pmic_calls": [{"protocols": {"nvs": null}}]})", "scenario.pmic_calls[0].protocols: unknown field \"nvs\""},
      // Knobs only the boot consumes.
      {R"({"pmic_calls": [{"protocols": {"acpi_table": false}}]})",
       "scenario.pmic_calls[0].protocols.acpi_table: cannot change after the boot: the driver locates the ACPI table "
       "interfaces only to install its tables during the boot; set it at the start"},
      {R"({"pmic_calls": [{"hob_list": "absent"}]})",
       "scenario.pmic_calls[0].hob_list: cannot change after the boot: the driver reads the HOB list only in its entry "
       "point; set it at the start"},
      {R"({"pmic_calls": [{"platform_info": null}]})", "scenario.pmic_calls[0].platform_info: cannot change after the boot"},
      {R"({"pmic_calls": [{"pram_hob": null}]})", "scenario.pmic_calls[0].pram_hob: cannot change after the boot"},
      {R"({"pmic_calls": [{"variables": {}, "label": "x"}]})",
       "scenario.pmic_calls[0].variables: cannot change after the boot: the driver reads and writes its variables only "
       "during the boot"},
      {R"({"pmic_calls": [{"variable_faults": {}}]})", "scenario.pmic_calls[0].variable_faults: cannot change after the boot"},
      {R"({"pmic_calls": [{"table_refusals": []}]})",
       "scenario.pmic_calls[0].table_refusals: cannot change after the boot: the driver installs its ACPI tables only"},
      {R"({"pmic_calls": [{"devices": []}]})", "scenario.pmic_calls[0].devices: cannot change after the boot"},
      {R"({"pmic_calls": [{"wait_ns": -1}]})", "scenario.pmic_calls[0].wait_ns"},
      {R"({"pmic_calls": [{"wait_ns": 1000000000001}]})", "scenario.pmic_calls[0].wait_ns: 0xe8d4a51001 is out of range"},
      {R"({"pmic_calls": [{"wait_ns": 5, "label": 3}]})", "scenario.pmic_calls[0].label"},
      {R"({"pmic_calls": [{"wait_ns": 5, "platform": {}}]})", "scenario.pmic_calls[0]: must be a PMIC call"},
      {R"({"pmic_calls": [{"wait_ns": 5, "device": "x"}]})", "scenario.pmic_calls[0]: must be a PMIC call"},
      {R"({"pmic_calls": [{"label": "x"}]})", "scenario.pmic_calls[0]: must be a PMIC call"},
      {R"({"pmic_calls": [{"wait_ns": 5, "lable": "x"}]})", "scenario.pmic_calls[0]: unknown field \"lable\""},
      {R"({"pmic_calls": [5]})", "scenario.pmic_calls[0]: must be an operation name"},
  };
  for (const auto &[json, message] : cases)
    EXPECT_NE(errorOf(json).find(message), std::string::npos) << json << "\n  gave: " << errorOf(json);
}

// Every field the registry lists is one the loader accepts at boot, and the
// loader accepts no other: its complaint about an unknown field names them all.
TEST(DeviceRegistry, TheListedFieldsAreExactlyTheOnesTheLoaderKnows) {
  for (const auto &kind : model::deviceKinds()) {
    std::string listed = "kind";
    std::vector<std::string> placement, state;
    for (const auto &f : kind.fields) (f.placement ? placement : state).push_back(f.name);
    for (const auto &name : placement) listed += ", " + name;
    for (const auto &name : state) listed += ", " + name;
    nlohmann::json device = {{"kind", kind.name}, {"nosuch", 1}};
    for (const auto &name : placement) device[name] = 1;
    const nlohmann::json scenario = {{"machine", {{"devices", {device}}}}};
    const std::string error = errorOf(scenario.dump());
    EXPECT_NE(error.find("unknown field \"nosuch\" (known: " + listed + ")"), std::string::npos)
        << kind.name << ": " << error;
    for (const auto &f : kind.fields) EXPECT_FALSE(f.meaning.empty()) << kind.name << "." << f.name;
  }
}

// The defaults the registry shows are the ones a device gets: a boot-time
// device whose fields are set to the listed defaults is the default device.
TEST(DeviceRegistry, ListedDefaultsAreTheModelsDefaults) {
  for (const auto &kind : model::deviceKinds()) {
    nlohmann::json device = {{"kind", kind.name}};
    if (kind.name == "register_file") device.update({{"bus", 1}, {"address", 9}});
    for (const auto &f : kind.fields) {
      if (f.placement || f.defaultValue.empty()) continue;
      device[f.name] = nlohmann::json::parse(f.defaultValue);
    }
    const nlohmann::json scenario = {{"machine", {{"devices", {device}}}}};
    EXPECT_EQ(errorOf(scenario.dump()), "(accepted)") << kind.name;
  }
  bool chargerStatus = false;
  for (const auto &kind : model::deviceKinds())
    for (const auto &f : kind.fields) chargerStatus |= kind.name == "charger" && f.defaultValue == R"({"0x08": "0x80"})";
  EXPECT_TRUE(chargerStatus);
}

TEST(ScenarioMachine, ThePmTimerStartsAtTheGivenCount) {
  EXPECT_EQ(parseScenario(R"({"machine": {"pm_timer_start": "0xFFFFF0"}})").scenario.machine.pmTimerStart, 0xFFFFF0u);
  EXPECT_NE(errorOf(R"({"machine": {"pm_timer_start": "0x1000000"}})").find("0x1000000 is out of range (at most 0xffffff)"),
            std::string::npos);
  EXPECT_EQ(model::pmTimerCount(0, 0xFFFFF0), 0xFFFFF0u);
  EXPECT_EQ(model::pmTimerCount(280 * 16, 0xFFFFF0), 0u);  // 16 ticks later the count has wrapped
}

}  // namespace
