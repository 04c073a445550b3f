// Everything a variant-3 board has on bus 6: the PMIC, its companion device
// and the four further devices that take one setting each.
#pragma once
#include <array>
#include <memory>

#include "model/devices/machine.h"
#include "model/devices/register_file_device.h"
#include "model/devices/variant3_companion.h"
#include "model/devices/variant3_pmic.h"

namespace model {

struct Variant3BoardConfig {
  Variant3PmicConfig pmic;
  Variant3CompanionConfig companion;
};

struct Variant3Board {
  static constexpr std::array<std::uint8_t, 4> kFurtherAddresses = {0x10, 0x18, 0x12, 0x1A};

  std::shared_ptr<Variant3Pmic> pmic;
  std::shared_ptr<Variant3Companion> companion;
  std::array<std::shared_ptr<RegisterFileDevice>, 4> further;  // in the order of kFurtherAddresses

  // Creates the devices and puts them on bus 6 of a machine.
  static Variant3Board attach(MachineConfig &machine, const Variant3BoardConfig &config = {});
};

}  // namespace model
