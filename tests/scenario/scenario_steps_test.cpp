// Steps between PMIC calls: each form changes the state it names on the
// running platform, with the fields and checks of the same fields at boot;
// a bad step is rejected like any other scenario error. And the registry that
// `--list-devices` prints is the one the loader checks fields against.
#include <gtest/gtest.h>

#include "model/devices/charger.h"
#include "model/platform.h"
#include "model/scenario_devices.h"
#include "model/scenario_json.h"
#include "model/scenario_pmic_calls.h"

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
      {R"({"pmic_calls": [{"i2c": {"6": {"condition": "hidden"}}}]})",
       "scenario.pmic_calls[0].i2c.6: unknown field \"condition\""},
      {R"({"pmic_calls": [{"i2c": {"7": {}}}]})", "scenario.pmic_calls[0].i2c.7: \"7\" is not an I2C bus number"},
      {R"({"pmic_calls": [{"i2c": {"6": {"tx_fifo_depth": 0}}}]})",
       "scenario.pmic_calls[0].i2c.6.tx_fifo_depth: 0 is out of range (at least 1)"},
      {R"({"pmic_calls": [{"platform": {"pm_base": 1}}]})", "scenario.pmic_calls[0].platform: unknown field \"pm_base\""},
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
