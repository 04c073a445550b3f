// The whole text report of a run as platsim prints it: the boot, the PMIC
// calls with the traffic kinds shown, and the time budget. The fault sweep
// prints the same for the one fault point it replays.
#pragma once
#include <set>
#include <string>

#include "tools/platsim/call_traffic.h"
#include "tools/platsim/session.h"

namespace platsim {

std::string fullTextReport(model::Platform &platform, const Session &session, const std::string &description,
                           const std::set<TrafficKind> &shown);

}  // namespace platsim
