/*
 * Joins the heading, the boot report, the PMIC calls and the time budget into one string, in that
 * order.
 */
#include "tools/platsim/full_text_report.h"

#include "tools/platsim/boot_report.h"
#include "tools/platsim/pmic_report.h"

namespace platsim {

std::string fullTextReport(model::Platform &platform, const Session &session, const ReportHeading &heading,
                           const std::set<TrafficKind> &shown) {
  std::string out;
  if (!heading.description.empty()) out += "Scenario: " + heading.description + "\n";
  if (!heading.driver.empty()) out += heading.driver + "\n";
  // The blank line sets the heading off and is left out when both its parts are empty.
  if (!out.empty()) out += "\n";
  return out + textReport(platform, session) + pmicCallsText(session, shown) + budgetText(timeBudget(session));
}

}  // namespace platsim
