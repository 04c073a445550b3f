// A platform described completely: its firmware side and its hardware.
// A default-constructed Scenario is the embedded default platform.
#pragma once
#include "model/devices/machine.h"
#include "model/firmware/firmware_config.h"

namespace model {

struct Scenario {
  FirmwareConfig firmware;
  MachineConfig machine;
};

}  // namespace model
