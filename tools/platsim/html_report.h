// `platsim --html FILE`: the whole report as one self-contained page (inline
// CSS, inline SVG, one inline script; nothing fetched from anywhere): the
// boot (status, the tables decoded, the variables before and after, the
// firmware calls), a timeline of every bus's activity, the waits, the PMIC
// bus semaphore's ownership and the power unit's own use of bus 6 with the
// calls marked along the time axis, and per PMIC call its result and its
// traffic in time order, filterable by kind.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "tools/platsim/call_traffic.h"
#include "tools/platsim/session.h"

namespace platsim {

struct HtmlOptions {
  std::string description;
  std::set<TrafficKind> shown;  // the kinds whose rows are shown when the page opens
  std::string driver;           // which build of the driver ran: "Driver: host build", ...
};

std::string htmlReport(model::Platform &platform, const Session &session, const HtmlOptions &options);

}  // namespace platsim
