// `platsim --list-devices`: every device kind of scenario files with its
// fields, their defaults and their meaning, from the loader's own registry.
#pragma once
#include <string>

namespace platsim {

std::string deviceListText();

}  // namespace platsim
