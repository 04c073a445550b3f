// The registers of each PMIC and charger model that the driver uses, with
// the meaning of their bits as the device sees them: part of the device
// kinds of scenario_devices.cpp, kept apart because it is long.
#pragma once
#include <vector>

#include "model/scenario/scenario_devices.h"

namespace model {

std::vector<DeviceRegisterInfo> variant0Registers();
std::vector<DeviceRegisterInfo> variant1Registers();
std::vector<DeviceRegisterInfo> variant2Registers();
std::vector<DeviceRegisterInfo> chargerRegisters();
std::vector<DeviceRegisterInfo> variant3Registers();

}  // namespace model
