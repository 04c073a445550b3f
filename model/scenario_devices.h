// The devices of a scenario's I2C buses, by kind. Each kind reads its own
// fields and attaches its model to the machine; adding a device model to
// scenario files is one entry in the kind table (scenario_devices.cpp).
#pragma once
#include <cstdint>

#include "model/devices/machine.h"
#include "model/scenario_field.h"

namespace model {

// Attaches the devices of the "devices" array; they replace the default ones.
void applyDevices(const Field &f, MachineConfig &machine);
// Without a "devices" array: the devices of a board with that PMIC type,
// with their defaults (type 4 drives no PMIC over I2C and gets none).
void attachDefaultDevices(std::uint8_t pmicType, MachineConfig &machine);

}  // namespace model
