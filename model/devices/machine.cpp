/*
 * Builds a simulated SoC from a MachineConfig and wires its parts together. The constructor
 * connects the power unit to the mailbox, gives each I2C bus its function and controller, attaches
 * the configured devices and enters everything in one address map, through which driver accesses
 * then pass. Copying a DeviceList runs its recipes again, so machines made from copies don't share
 * recipe-built devices. setCosts() and setI2cFunction() change a machine already built.
 */
#include "model/devices/machine.h"

namespace model {
namespace {

constexpr std::uint64_t kPmBlockSize = 0x200;
constexpr std::uint64_t kPmFunctionDisable = 0x34;
constexpr unsigned kI2cDisableBit = 25;  // bits 25..31: I2C controllers of buses 0..6
constexpr std::uint8_t kI2cPciDevice = 24;

// `bus` must be 0..6: bus 0 gives bit 25 and bus 6 bit 31, the top of the word, hence the unsigned
// 1.
std::uint32_t functionDisabledBit(unsigned bus) { return 1u << (kI2cDisableBit + bus); }

std::uint32_t functionDisable(const MachineConfig &config) {
  std::uint32_t bits = 0;
  for (unsigned bus = 0; bus < kI2cBusCount; bus++)
    if (config.i2c[bus].function.condition == ControllerCondition::Disabled) bits |= functionDisabledBit(bus);
  return bits;
}

// The devices of `from`, each built again by its recipe where it has one;
// a recipe runs once for its whole group, whose devices keep their order.
std::vector<AttachedDevice> rebuiltDevices(const std::vector<AttachedDevice> &from) {
  std::vector<AttachedDevice> out;
  // Keyed by the recipe's address, so entries belong to one group only if they share the same
  // recipe object. The number is the index of the group's next unused device.
  std::map<const DeviceRecipe *, std::pair<std::vector<AttachedDevice>, std::size_t>> groups;
  for (const auto &attached : from) {
    if (!attached.recipe) {
      out.push_back(attached);
      continue;
    }
    auto &[fresh, next] = groups[attached.recipe.get()];
    if (fresh.empty()) fresh = (*attached.recipe)();
    // With two entries of one recipe, the first runs it and takes device 0, the second takes
    // device 1. at() throws if the list holds more entries than the recipe builds.
    AttachedDevice copy = fresh.at(next++);
    // Keeps the recipe with the new device, so that a copy of this copy can be rebuilt too.
    copy.recipe = attached.recipe;
    out.push_back(std::move(copy));
  }
  return out;
}

}  // namespace

DeviceList::DeviceList(const DeviceList &other) : std::vector<AttachedDevice>(rebuiltDevices(other)) {}

DeviceList &DeviceList::operator=(const DeviceList &other) {
  // The new list is complete before the old one is replaced, so a recipe that throws leaves this
  // list as it was.
  if (this != &other) std::vector<AttachedDevice>::operator=(rebuiltDevices(other));
  return *this;
}

Machine::Machine(const MachineConfig &config, Clock &clock, Trace &trace)
    : costs_(config.costs),
      map_(clock, trace),
      mailbox_(clock, trace),
      powerUnit_(config.powerUnit, clock),
      platformController_(config.revision, config.pmBaseRegister),
      pmBlock_([this] { return std::optional<Window>{Window{platformController_.pmBase(), kPmBlockSize}}; },
               {{kPmFunctionDisable, functionDisable(config)}}, {"power-management block", {{kPmFunctionDisable, "function disable"}}}),
      pmTimer_(clock, config.pmTimerStart),
      resetPort_(clock, trace) {
  if (config.pmTimerFault) pmTimer_.breakAfter(*config.pmTimerFault);
  configSpace_.add({0, 0, 0}, mailbox_, "sideband mailbox");
  configSpace_.add({0, 31, 0}, platformController_, "platform controller");
  map_.watch(platformController_);
  mailbox_.connect(kPowerUnitPort, powerUnit_);

  for (unsigned bus = 0; bus < kI2cBusCount; bus++) {
    // The controller holds on to its function and bus, so both are made before it.
    buses_[bus] = std::make_unique<I2cBus>(bus, trace);
    functions_[bus] = std::make_unique<I2cControllerFunction>(config.i2c[bus].function);
    controllers_[bus] = std::make_unique<I2cController>(config.i2c[bus].controller, *functions_[bus], *buses_[bus], clock);
    // Bus 0 becomes function 1 and bus 6 function 7, the highest a three-bit function number
    // allows.
    configSpace_.add({0, kI2cPciDevice, static_cast<std::uint8_t>(bus + 1)}, *functions_[bus],
                     "I2C controller " + std::to_string(bus));
    map_.map(AddressSpace::Memory, *controllers_[bus]);
    map_.watch(*functions_[bus]);
    map_.addTimed(*controllers_[bus]);
  }
  buses_[kPmicBus]->setOtherMaster(&powerUnit_);
  for (const auto &attached : config.devices) {
    if (attached.everyOtherAddress)
      buses_.at(attached.bus)->attachAtEveryOtherAddress(attached.device);
    else
      buses_.at(attached.bus)->attach({attached.address, attached.tenBit}, attached.device);
  }

  // The fixed registers come first: they decode at their addresses even where
  // the power-management block's window covers them.
  for (const auto &[address, value] : config.fixedRegisters) {
    // The address is captured by value, since the window is computed after this loop has moved on.
    // The register sits at offset 0 of its own 4-byte window, which is why fixedRegister() asks
    // for value(0).
    auto block = std::make_unique<RegisterBlock>(
        [at = address] { return std::optional<Window>{Window{at, 4}}; }, std::map<std::uint64_t, std::uint32_t>{{0, value}},
        RegisterBlock::Naming{"fixed platform register", {}});
    map_.map(AddressSpace::Memory, *block);
    fixedRegisters_.emplace(address, std::move(block));
  }
  map_.map(AddressSpace::Memory, configSpace_);
  map_.map(AddressSpace::Memory, pmBlock_);
  map_.map(AddressSpace::Io, pmTimer_);
  map_.map(AddressSpace::Io, resetPort_);
  // Must follow the loops above: it dereferences every controller and walks the fixed registers.
  setCosts(config.costs);
}

void Machine::setCosts(const AccessCosts &costs) {
  costs_ = costs;
  map_.setUnclaimedCost(AddressSpace::Memory, costs.mmio);
  map_.setUnclaimedCost(AddressSpace::Io, costs.port);
  for (const auto &controller : controllers_) map_.setCost(*controller, costs.mmio);
  for (const auto &[address, block] : fixedRegisters_) map_.setCost(*block, costs.mmio);
  map_.setCost(pmBlock_, costs.mmio);
  map_.setCost(configSpace_, costs.configuration);
  map_.setCost(pmTimer_, costs.port);
  map_.setCost(resetPort_, costs.port);
}

// functions_.at() throws for a bus above 6 before the shift could leave the word. The bus's bit is
// cleared first and set again only if disabled, so the other bits survive: disabling bus 2 touches
// bit 27 alone.
void Machine::setI2cFunction(unsigned bus, const I2cFunctionConfig &config) {
  functions_.at(bus)->reconfigure(config);
  const std::uint32_t bits = pmBlock_.value(kPmFunctionDisable) & ~functionDisabledBit(bus);
  pmBlock_.set(kPmFunctionDisable, bits | (config.condition == ControllerCondition::Disabled ? functionDisabledBit(bus) : 0));
}

std::uint32_t Machine::fixedRegister(std::uint64_t address) const { return fixedRegisters_.at(address)->value(0); }

}  // namespace model
