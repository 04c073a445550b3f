// The report of the PMIC calls made after the boot: per call its result and
// out-parameters, its I2C register traffic (bus, device, register, value,
// read or write, ACK), its sideband messages and firmware calls, and its
// virtual duration; and the boot-time budget.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "tools/platsim/session.h"
#include "tools/platsim/time_budget.h"

namespace platsim {

std::string pmicCallsText(model::Platform &platform, const Session &session);
nlohmann::json pmicCallsJson(model::Platform &platform, const Session &session);

std::string budgetText(const std::vector<TimeSplit> &lines);
nlohmann::json budgetJson(const std::vector<TimeSplit> &lines);

}  // namespace platsim
