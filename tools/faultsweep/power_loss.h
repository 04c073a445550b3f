// Power cut at every point of the boot where it can fail: before and after
// each SetVariable and each table installation. The boot ends there; a
// second boot runs on the variables that survived, with the same HOB list;
// then a third. Judged: "Setup" is never lost and never changed beyond its
// selector byte; the second boot publishes the tables and leaves the
// variables a boot after an uncut first boot would; the third writes nothing.
#pragma once
#include <string>
#include <vector>

#include "model/scenario.h"

namespace faultsweep {

struct PowerLossResult {
  std::size_t points = 0;
  std::vector<std::string> violations;
};

PowerLossResult sweepPowerLoss(const model::Scenario &scenario);

}  // namespace faultsweep
