// The report of the PMIC calls made after the boot: per call its label, its
// arguments (out-parameters with the value they held before the call), its
// result and out-parameters, its traffic in time order and its virtual
// duration; the steps between the calls; and the time budget.
#pragma once
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/platsim/call_traffic.h"
#include "tools/platsim/session.h"
#include "tools/platsim/time_budget.h"

namespace platsim {

// The traffic lines of the kinds in `shown`.
std::string pmicCallsText(const Session &session, const std::set<TrafficKind> &shown = allTrafficKinds());
nlohmann::json pmicCallsJson(const Session &session);
nlohmann::json stepsJson(const Session &session);

// The call's name with its arguments: "WriteRegister(register=0x26, value=0x5a)".
std::string callSignature(const Operation &op);
// "-> EFI_SUCCESS (0x0), *events = 0x5" or "not available (...), not called".
std::string callOutcome(const Session &session, const Operation &op);
// "; underneath: 1 NACK, 1 collision with the power unit" when something failed inside the call.
std::string failuresNote(const Operation &op);
// What a step did: "wait 500000 ns", "set charger (bus 2 6B) {...}", with its label.
std::string stepText(const StepRun &step);

// The budget of every operation that was called.
std::vector<TimeSplit> timeBudget(const Session &session);
// Empty when nothing took any time (a boot-only run on the model).
std::string budgetText(const std::vector<TimeSplit> &lines);
nlohmann::json budgetJson(const std::vector<TimeSplit> &lines);

}  // namespace platsim
