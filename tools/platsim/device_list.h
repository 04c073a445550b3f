// `platsim --list-devices [KIND]`: every device kind of scenario files (or
// one) with its fields, their defaults and their meaning, and the registers
// of its device the driver uses with the operations seen reading and writing
// them, from the loader's own registry.
#pragma once
#include <optional>
#include <string>

namespace platsim {

// An unknown kind is a std::invalid_argument naming the closest known ones.
std::string deviceListText(const std::optional<std::string> &kind = std::nullopt);

}  // namespace platsim
