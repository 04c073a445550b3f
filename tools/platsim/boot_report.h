// What one simulated boot of the driver did, as text for a person or as one
// JSON document for scripts.
#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "model/platform.h"
#include "tools/platsim/session.h"

namespace platsim {

std::string formatStatus(EFI_STATUS status);
// The boot alone: status, tables, variables before and after, firmware calls.
std::string textReport(model::Platform &platform, const Session &session);
nlohmann::json jsonReport(model::Platform &platform, const Session &session);

}  // namespace platsim
