/*
 * Applies the machine fields of a scenario, either to a MachineConfig before the boot or, through
 * returned functions, to a running Machine later. Both ways go through the same helpers, so a
 * field is checked alike at boot and in a step. The parse...Change functions do their checking at
 * once, while the file is read, and return closures that own copies of what they need. Where a
 * step changes only part of a setting, the closure lays the given fields over the state it finds
 * when it runs.
 */
#include "model/scenario/scenario_machine.h"

#include <fmt/format.h>

#include "model/scenario/scenario_shape.h"


namespace model {

namespace {

// An integer of at least `min`: FIFO depths, clock rates.
std::uint64_t atLeast(const Field &f, std::uint64_t min, std::uint64_t max) {
  // Field::integer is given only the upper bound, so the lower one is tested here. A FIFO depth of
  // 0, for example, fails with "0 is out of range (at least 1)".
  const std::uint64_t v = f.integer(max);
  if (v < min) f.fail(fmt::format("{} is out of range (at least {})", v, min));
  return v;
}

// A count beyond the timer's mask is refused and not wrapped.
std::uint32_t pmTimerCountOf(const Field &f) { return static_cast<std::uint32_t>(f.integer(kPmTimerMask)); }

// {"reads": "stopped" | "all_ones", "after_ns": N}: the PM timer breaks N ns
// after the boot (or the step) and reads so from then on; N is 0 unless given.
PmTimerFault pmTimerFaultOf(const Field &f) {
  f.expectObject(namesOf(shapes::pmTimerFault()));
  auto reads = f.member("reads");
  if (!reads) f.fail("needs \"reads\": \"stopped\" or \"all_ones\"");
  PmTimerFault fault{reads->choice<PmTimerBreak>({{"stopped", PmTimerBreak::Stopped}, {"all_ones", PmTimerBreak::AllOnes}})};
  // The delay may be at most 10^12 ns, which is 1000 seconds.
  if (auto v = f.member("after_ns")) fault.after = v->integer(1'000'000'000'000);
  return fault;
}

// Writes only the costs that are given. parsePlatformChange relies on this when it passes in the
// costs currently in force.
void applyCosts(const Field &f, AccessCosts &costs) {
  f.expectObject(namesOf(shapes::costs()));
  // A million nanoseconds per access would already make a boot last minutes of virtual time.
  constexpr std::uint64_t kMaxCost = 1'000'000;
  if (auto v = f.member("mmio_ns")) costs.mmio = v->integer(kMaxCost);
  if (auto v = f.member("configuration_ns")) costs.configuration = v->integer(kMaxCost);
  if (auto v = f.member("port_ns")) costs.port = v->integer(kMaxCost);
}

// The fixed platform registers named in f {address: value}, each one the platform has.
std::map<std::uint64_t, std::uint32_t> fixedRegisterValues(const Field &f) {
  // A default configuration serves as the list of addresses that exist, so the check does not
  // depend on the machine being changed.
  const MachineConfig platform;
  std::map<std::uint64_t, std::uint32_t> values;
  for (const auto &[name, value] : f.members()) {
    std::map<std::uint32_t, std::uint32_t> one;
    // Wraps the single entry in an object of its own to reuse the address and value parsing of
    // applyRegisterPresets. Going one entry at a time ties each address to its Field, so the
    // complaint below can name the right one. The temporary JSON lives until the end of this
    // statement, which covers the call.
    applyRegisterPresets(Field(nlohmann::json{{name, value.value()}}, f.path()), 0xFFFFFFFF, 0xFFFFFFFF, one);
    const auto &[address, registerValue] = *one.begin();
    if (!platform.fixedRegisters.contains(address))
      value.fail(fmt::format("{:#x} is not one of the fixed platform registers", address));
    // If two names spell the same address, the one read last wins.
    values[address] = registerValue;
  }
  return values;
}

// Sorts the fields into the PCI function's part and the controller's part of `setup`, leaving
// alone what is not given. A new field that goes into `function` must also join the list in
// parseControllerChange, or a step will not write it back.
void applyController(const Field &f, I2cControllerSetup &setup) {
  f.expectObject(namesOf(shapes::controller()));
  I2cFunctionConfig &function = setup.function;
  I2cControllerConfig &controller = setup.controller;
  if (auto v = f.member("condition"))
    function.condition = v->choice<ControllerCondition>({{"visible", ControllerCondition::Visible},
                                                         {"hidden", ControllerCondition::Hidden},
                                                         {"disabled", ControllerCondition::Disabled}});
  if (auto v = f.member("decoding")) function.memoryDecoding = v->boolean();
  if (auto v = f.member("bar0")) function.bar0 = v->u32();
  if (auto v = f.member("bar1")) function.bar1 = v->u32();
  // From 1 MHz (a standard-speed cell of over a millisecond) to 1 GHz.
  if (auto v = f.member("clock_hz")) controller.clockHz = atLeast(*v, 1'000'000, 1'000'000'000);
  if (auto v = f.member("tx_fifo_depth")) controller.txFifoDepth = static_cast<unsigned>(atLeast(*v, 1, 256));
  if (auto v = f.member("rx_fifo_depth")) controller.rxFifoDepth = static_cast<unsigned>(atLeast(*v, 1, 256));
  if (auto v = f.member("enable_latency_ns")) controller.enableLatency = v->integer(1'000'000'000);
  if (auto v = f.member("disable_latency_ns")) controller.disableLatency = v->integer(1'000'000'000);
  if (auto v = f.member("held_in_reset")) controller.heldInReset = v->boolean();
  if (auto v = f.member("stuck_active")) controller.stuckActive = v->boolean();
  // Three outcomes: true or false pins the status at that value, null clears the pin, and leaving
  // the key out keeps the present setting.
  if (auto v = f.member("enable_status_stuck_at"))
    controller.enableStatusStuckAt = v->isNull() ? std::nullopt : std::optional(v->boolean());
}

unsigned busNumber(const std::string &name, const Field &f) {
  // The length is tested first, so name[0] is not read from an empty name. One digit is enough
  // only while kI2cBusCount is at most 10.
  if (name.size() != 1 || name[0] < '0' || name[0] >= static_cast<char>('0' + kI2cBusCount))
    f.fail(fmt::format("\"{}\" is not an I2C bus number (0 to {})", name, kI2cBusCount - 1));
  return static_cast<unsigned>(name[0] - '0');
}

void applyControllers(const Field &f, MachineConfig &machine) {
  for (const auto &[name, controller] : f.members()) applyController(controller, machine.i2c[busNumber(name, controller)]);
}

void applyPowerUnit(const Field &f, PowerUnitConfig &unit) {
  f.expectObject(namesOf(shapes::powerUnit()));
  if (auto v = f.member("registers")) applyRegisterPresets(*v, 0xFFFFFFFF, 0xFFFFFFFF, unit.registers);
  // Null empties the optional, which is different from a latency of 0.
  if (auto v = f.member("grant_latency_ns"))
    unit.grantLatency = v->isNull() ? std::nullopt : std::optional<Nanoseconds>(v->integer(1'000'000'000'000));
  if (auto v = f.member("bus_usage")) {
    // The list given replaces the earlier windows and is not added to them; an empty list leaves
    // none.
    unit.busUsage.clear();
    for (const Field &window : v->elements()) {
      window.expectObject(namesOf(shapes::busWindow()));
      auto start = window.member("start_ns"), end = window.member("end_ns");
      if (!start || !end) window.fail("needs \"start_ns\" and \"end_ns\"");
      const Nanoseconds from = start->integer(UINT64_MAX), to = end->integer(UINT64_MAX);
      // An empty window is refused too: start 500 with end 500 fails, while end 501 passes.
      if (to <= from) end->fail("must lie after start_ns");
      unit.busUsage.push_back({from, to});
    }
  }
}

}  // namespace

// A field left out keeps the value `machine` came with, and "fixed_registers" likewise overwrites
// only the addresses it names.
void applyMachine(const Field &f, MachineConfig &machine) {
  f.expectObject(namesOf(shapes::machine()));
  if (auto v = f.member("costs")) applyCosts(*v, machine.costs);
  if (auto v = f.member("revision")) machine.revision = v->byte();
  if (auto v = f.member("pm_base")) machine.pmBaseRegister = v->u32();
  if (auto v = f.member("pm_timer_start")) machine.pmTimerStart = pmTimerCountOf(*v);
  if (auto v = f.member("pm_timer_fault")) machine.pmTimerFault = pmTimerFaultOf(*v);
  if (auto v = f.member("fixed_registers"))
    for (const auto &[address, value] : fixedRegisterValues(*v)) machine.fixedRegisters[address] = value;
  if (auto v = f.member("i2c")) applyControllers(*v, machine);
  if (auto v = f.member("power_unit")) applyPowerUnit(*v, machine.powerUnit);
}

std::function<void(Machine &)> parsePowerUnitChange(const Field &f) {
  PowerUnitConfig change;
  applyPowerUnit(f, change);
  // Whether these two keys were given must be remembered apart from their values: an empty latency
  // or an empty window list may be exactly what the step asks for, and would otherwise look like a
  // key left out.
  const bool latency = f.member("grant_latency_ns").has_value(), usage = f.member("bus_usage").has_value();
  return [change, latency, usage](Machine &machine) {
    PowerUnit &unit = machine.powerUnit();
    for (const auto &[reg, value] : change.registers) unit.set(reg, value);
    if (latency) unit.setGrantLatency(change.grantLatency);
    if (usage) unit.setBusUsage(change.busUsage);
  };
}

// Keeps the JSON of each controller and not the parsed setup, because the fields left out must
// come from the controller's configuration when the step runs, which is not known yet.
std::function<void(Machine &)> parseControllerChange(const Field &f) {
  struct Change {
    unsigned bus;
    nlohmann::json fields;
    bool function;  // names a field of the PCI function
  };
  std::vector<Change> changes;
  for (const auto &[name, controller] : f.members()) {
    const unsigned bus = busNumber(name, controller);
    // A scratch setup: applying the fields to it reports a bad value now, and the result is thrown
    // away.
    I2cControllerSetup checked;
    applyController(controller, checked);
    bool function = false;
    // These are the keys applyController stores in setup.function.
    for (const char *field : {"condition", "decoding", "bar0", "bar1"}) function |= controller.member(field).has_value();
    changes.push_back({bus, controller.value(), function});
  }
  // Checked above: laid over the controller's conditions of the moment, the fields cannot fail.
  return [changes](Machine &machine) {
    for (const auto &[bus, fields, function] : changes) {
      // Starting from the current configurations makes successive steps add up: a step that sets
      // only "stuck_active" keeps a clock rate set by an earlier one.
      I2cControllerSetup setup{machine.i2cFunction(bus).config(), machine.i2cController(bus).config()};
      applyController(Field(fields, "i2c"), setup);
      // The PCI function is written only if one of its fields was given, whereas the controller is
      // reconfigured for each bus named, even if only "bar0" changes.
      if (function) machine.setI2cFunction(bus, setup.function);
      machine.i2cController(bus).reconfigure(setup.controller);
    }
  };
}

// Each optional stays empty when its key is missing, and the closure then leaves that part of the
// machine untouched.
std::function<void(Machine &)> parsePlatformChange(const Field &f) {
  f.expectObject(namesOf(shapes::platformChange()));
  std::optional<std::uint8_t> revision;
  if (auto v = f.member("revision")) revision = v->byte();
  std::optional<std::uint32_t> pmBase, pmTimerCount;
  if (auto v = f.member("pm_base")) pmBase = v->u32();
  // The count the timer reads at the moment the step runs; it runs on from there.
  if (auto v = f.member("pm_timer_start")) pmTimerCount = pmTimerCountOf(*v);
  std::optional<PmTimerFault> timerFault;  // its delay counts from the moment the step runs
  if (auto v = f.member("pm_timer_fault")) timerFault = pmTimerFaultOf(*v);
  std::map<std::uint64_t, std::uint32_t> fixed;
  if (auto v = f.member("fixed_registers")) fixed = fixedRegisterValues(*v);
  std::optional<nlohmann::json> costs;  // checked now, laid over the costs of the moment when the step runs
  if (auto v = f.member("costs")) {
    AccessCosts checked;
    applyCosts(*v, checked);
    costs = v->value();
  }
  return [revision, pmBase, pmTimerCount, timerFault, fixed, costs](Machine &machine) {
    if (timerFault) machine.pmTimer().breakAfter(*timerFault);
    if (revision) machine.platformController().setRevision(*revision);
    if (pmBase) machine.platformController().setPmBaseRegister(*pmBase);
    if (pmTimerCount) machine.pmTimer().setCount(*pmTimerCount);
    for (const auto &[address, value] : fixed) machine.setFixedRegister(address, value);
    // Overlaid on the costs in force: a step with only "mmio_ns" keeps the port and configuration
    // costs that an earlier step may have set.
    if (costs) {
      AccessCosts now = machine.costs();
      applyCosts(Field(*costs, "costs"), now);
      machine.setCosts(now);
    }
  };
}

}  // namespace model
