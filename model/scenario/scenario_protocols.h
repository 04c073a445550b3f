// The firmware protocols of a scenario, "protocols": whether the ACPI table
// interfaces are there, and the NVS area and platform policy the driver
// locates on every call that needs them, at boot and after it.
#pragma once
#include <functional>

#include "model/firmware/firmware_config.h"
#include "model/scenario/scenario_field.h"

namespace model {

class Platform;

// Lays the "protocols" object over `fw`, which holds the defaults.
void applyProtocols(const Field &f, FirmwareConfig &fw);

// A step {"protocols": {"nvs_area", "platform_policy"}}, with the fields of
// the same names at boot: null uninstalls the protocol; an object installs it
// where it is missing (a zero area, a zero byte) and lays the fields it gives
// over the live interface. The ACPI table interfaces are rejected: the driver
// locates them only to install its tables at boot.
std::function<void(Platform &)> parseProtocolsChange(const Field &f);

}  // namespace model
