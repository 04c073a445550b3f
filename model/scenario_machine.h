// The hardware side of a scenario file: access costs, the SoC revision byte,
// the power-management base and fixed registers, each I2C controller's
// condition and faults, the power unit, and the devices on the buses.
#pragma once
#include "model/devices/machine.h"
#include "model/scenario_field.h"

namespace model {

// Lays the "machine" object over `machine`, which holds the defaults.
void applyMachine(const Field &f, MachineConfig &machine);

}  // namespace model
