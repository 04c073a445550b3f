// What one simulated boot of the driver did, as text for a person or as one
// JSON document for scripts.
#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "model/platform.h"

namespace platsim {

struct BootResult {
  EFI_STATUS status;
  model::VariableStore::Contents variablesBefore;
};

std::string formatStatus(EFI_STATUS status);
std::string textReport(model::Platform &platform, const BootResult &result);
nlohmann::json jsonReport(model::Platform &platform, const BootResult &result);

}  // namespace platsim
