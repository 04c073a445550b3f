// The full trace as JSON lines: one object per record, in order, each with
// its virtual time "t" (ns), its "type" (access, sideband, i2c, collision,
// reset, firmware), the operation it belongs to ("op": 0 for the boot, then
// the PMIC calls in order; "op_name"), and its fields.
#pragma once
#include <ostream>

#include <nlohmann/json.hpp>

#include "tools/platsim/session.h"

namespace platsim {

nlohmann::json traceRecordJson(const model::TraceRecord &record);
void writeTraceLines(model::Platform &platform, const Session &session, std::ostream &out);

}  // namespace platsim
