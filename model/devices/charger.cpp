/*
 * Holds the charger's registers in a register file and plugs it into the machine's device list.
 */
#include "model/devices/charger.h"

namespace model {

Charger::Charger(const ChargerConfig &config) {
  for (const auto &[reg, value] : config.registers) device_.poke(reg, value);
  device_.define(kStatus, {.readOnly = 0xFF});
}

void Charger::setTypeField(std::uint8_t field) {
  device_.poke(kStatus, static_cast<std::uint8_t>((device_.peek(kStatus) & 0x3F) | ((field & 0x03) << 6)));
}

void Charger::attach(const std::shared_ptr<Charger> &charger, MachineConfig &machine) {
  // This pointer addresses the register file but shares ownership of the whole charger, keeping it
  // alive.
  machine.devices.push_back({kBus, kAddress, std::shared_ptr<I2cDevice>(charger, &charger->device_)});
}

}  // namespace model
