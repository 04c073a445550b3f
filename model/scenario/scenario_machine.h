// The hardware side of a scenario file: access costs, the SoC revision byte,
// the power-management base and fixed registers, each I2C controller's
// condition and faults, the power unit, and the devices on the buses.
#pragma once
#include <functional>

#include "model/devices/machine.h"
#include "model/scenario/scenario_field.h"

namespace model {

// Lays the "machine" object over `machine`, which holds the defaults; its
// "devices" are left to applyDevices (scenario_devices.h).
void applyMachine(const Field &f, MachineConfig &machine);

// Steps between PMIC calls, with the fields of the same names at boot: the
// power unit ("registers", "grant_latency_ns", "bus_usage"), the I2C
// controllers ({bus: the controller's and its PCI function's fields}) and the
// platform ("fixed_registers", "revision", "costs", "pm_base",
// "pm_timer_start": the PM timer's count at the moment the step runs). Only
// the fields given change; a function hidden or disabled reads as all ones
// from then on, as other firmware or a hot event would leave it.
std::function<void(Machine &)> parsePowerUnitChange(const Field &f);
std::function<void(Machine &)> parseControllerChange(const Field &f);
std::function<void(Machine &)> parsePlatformChange(const Field &f);

}  // namespace model
