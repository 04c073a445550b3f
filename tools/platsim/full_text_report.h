// The whole text report of a run as platsim prints it: the boot, the PMIC
// calls with the traffic kinds shown, and the time budget. The fault sweep
// prints the same for the one fault point it replays.
#pragma once
#include <set>
#include <string>

#include "tools/platsim/traffic_line.h"
#include "tools/platsim/session.h"

namespace platsim {

// What heads the report: the scenario's description and the driver that ran (either may be empty).
struct ReportHeading {
  std::string description;
  std::string driver;
};

std::string fullTextReport(model::Platform &platform, const Session &session, const ReportHeading &heading,
                           const std::set<TrafficKind> &shown);

}  // namespace platsim
