// One fault point of a scenario on its own: the run the sweep made for it,
// judged by the oracles, and platsim's report of the same run.
#pragma once
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "model/robustness/checked_run.h"

namespace faultsweep {

// The scenario file's text; a file that cannot be read is a ScenarioError.
std::string scenarioText(const std::filesystem::path &file);

// One run of the scenario under `plan`, on a platform built afresh from the
// file's text so that no device state carries over from an earlier run.
model::CheckedRun runOnce(const std::string &text, model::FaultPlan &plan);

// "point N: <the point described>", N its position in the census.
std::string pointName(const std::vector<model::FaultPoint> &census, const model::FaultPoint &point);

// Replays fault point `number` of the scenario: prints its name, the
// oracles' verdict and platsim's report of the run. Exit code: 0 when no
// oracle broke, 1 when one did, 2 when the scenario has no such point.
int replayPoint(const std::filesystem::path &file, std::size_t number, std::ostream &out);

}  // namespace faultsweep
