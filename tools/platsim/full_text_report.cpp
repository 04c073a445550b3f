#include "tools/platsim/full_text_report.h"

#include "tools/platsim/boot_report.h"
#include "tools/platsim/bus_timeline.h"
#include "tools/platsim/pmic_report.h"
#include "tools/platsim/time_budget.h"

namespace platsim {

std::string fullTextReport(model::Platform &platform, const Session &session, const std::string &description,
                           const std::set<TrafficKind> &shown) {
  std::string out;
  if (!description.empty()) out += "Scenario: " + description + "\n\n";
  const auto budget = timeBudget(platform, session, busTimelines(platform));
  return out + textReport(platform, session) + pmicCallsText(platform, session, shown) + budgetText(budget);
}

}  // namespace platsim
