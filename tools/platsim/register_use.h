// Which PMIC operations read and write which device registers, as seen on
// the default board of a PMIC type: every operation of its table called once
// (those whose register or table the caller names excepted), the I2C traffic
// of each read back as register accesses.
#pragma once
#include <compare>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace platsim {

struct RegisterKey {
  unsigned bus;
  std::uint16_t address;
  std::uint8_t reg;
  auto operator<=>(const RegisterKey &) const = default;
};

struct RegisterUse {
  std::set<std::string> readBy;
  std::set<std::string> writtenBy;
};

std::map<RegisterKey, RegisterUse> registerUse(std::uint8_t pmicType);

}  // namespace platsim
