// What the driver did in one operation, as the replay command prints it:
// firmware calls, sideband messages and I2C segments one per line, and the
// count of primitive accesses.
#pragma once
#include <ostream>
#include <span>
#include <string>

#include "model/core/trace.h"
#include "model/robustness/checked_run.h"

namespace fuzz {

void logOperation(std::ostream &out, const std::string &operation, std::span<const model::TraceRecord> records);
// The virtual time each operation took, and whether the run ended at a platform reset.
void logTimes(std::ostream &out, const model::CheckedRun &run);

}  // namespace fuzz
