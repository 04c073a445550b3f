// The battery charger on bus 2 at 0x6B: registers 0x00 to 0x07 take what is
// written; 0x08 is its read-only status, the charger type field in bits 7..6
// (0 none, 1 to 3 the kinds of supply it detected).
#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "model/devices/machine.h"
#include "model/devices/register_file_device.h"

namespace model {

struct ChargerConfig {
  std::map<std::uint8_t, std::uint8_t> registers = {{0x08, 0x80}};  // values at boot; type field 2
};

class Charger {
 public:
  static constexpr unsigned kBus = 2;
  static constexpr std::uint8_t kAddress = 0x6B;
  static constexpr std::uint8_t kStatus = 0x08;

  explicit Charger(const ChargerConfig &config = {});
  Charger(const Charger &) = delete;
  Charger &operator=(const Charger &) = delete;

  static void attach(const std::shared_ptr<Charger> &charger, MachineConfig &machine);

  RegisterFileDevice &registers() { return device_; }
  // Sets the type field of the status register (side interface).
  void setTypeField(std::uint8_t field);

 private:
  RegisterFileDevice device_;
};

}  // namespace model
