// The full trace as JSON lines, written as the records are made: one object
// per record, in order, each with its virtual time "t" (ns), its "type"
// (access, sideband, i2c, collision, reset, firmware), the operation it
// belongs to ("op": 0 for the boot, then the PMIC calls in order; "op_name",
// "op_label"), and its fields. Among them, in their place: the steps ("step"),
// the grants and releases of the PMIC bus semaphore ("semaphore") and the
// power unit's own use of bus 6 ("power_unit_bus").
#pragma once
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "model/core/trace.h"
#include "model/devices/power_unit.h"

namespace platsim {

nlohmann::json traceRecordJson(const model::TraceRecord &record);

// The call a record belongs to.
struct OperationTag {
  OperationTag(std::size_t index, std::string name, std::string label);
  std::size_t index;
  std::string name;
  std::string label;
  std::string fields;  // "op":1,"op_label":"...","op_name":"..." as the lines carry them
};

class TraceLineWriter {
 public:
  explicit TraceLineWriter(std::ostream &out) : out_(out) {}
  void record(const model::TraceRecord &record, const std::optional<OperationTag> &op);
  void step(model::Nanoseconds at, const std::string &text, const std::string &label);
  // "granted" or "released".
  void semaphore(model::Nanoseconds at, const char *event, const std::optional<OperationTag> &op);
  void powerUnitBus(unsigned bus, const model::BusWindow &window);

 private:
  std::ostream &out_;
  fmt::memory_buffer line_;
};

}  // namespace platsim
