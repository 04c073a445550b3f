// `platsim --list-ops`: every slot of PMIC_OPS with its parameters and
// result, and how each variant's table fills it, read from the driver's own
// tables through the slot catalogue the scenario loader calls by.
#pragma once
#include <string>

namespace platsim {

std::string operationListText();

}  // namespace platsim
