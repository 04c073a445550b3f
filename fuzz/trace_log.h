// What the driver did in one operation, as the replay command prints it:
// firmware calls, sideband messages and I2C segments one per line, and the
// count of primitive accesses.
#pragma once
#include <ostream>
#include <span>
#include <string>

#include "model/core/trace.h"

namespace fuzz {

void logOperation(std::ostream &out, const std::string &operation, std::span<const model::TraceRecord> records);

}  // namespace fuzz
