// The PMIC operations a scenario calls after the boot, through mPmicOps as
// other platform code would: the catalogue of the 47 slots with their
// parameters, the calls read from a scenario file, and the call itself; and
// the steps between the calls that change the platform's state or let
// virtual time pass.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/devices/machine.h"
#include "model/scenario/scenario_devices.h"
#include "model/scenario/scenario_field.h"
#include "pmic/pmic_ops.h"

namespace model {

enum class PmicParameterKind {
  Value,  // an input integer
  Out,    // a pointer to a caller's variable; its value before and after is reported
  Table,  // the records of ApplyRegisterTable
  Count,  // the number of those records, derived from the table
};

struct PmicParameter {
  std::string name;
  PmicParameterKind kind;
  std::uint64_t max;  // the largest value its type holds
};

enum class PmicResultKind { None, Status, Boolean, Value };

struct PmicCallRequest;

struct PmicOutcome {
  std::optional<std::uint64_t> result;  // nothing for a VOID operation
  std::vector<std::pair<std::string, std::uint64_t>> outs;  // out-parameters after the call
};

struct PmicSlot {
  std::string name;
  unsigned number;  // 1 to 47, the slot's position in PMIC_OPS
  PmicResultKind result;
  unsigned resultBits;  // width of the result type
  std::vector<PmicParameter> parameters;
  std::size_t offset;  // of the slot in PMIC_OPS
  bool (*filled)(const PMIC_OPS &ops);
  // What the common stub filling the slot in `ops` returns ("EFI_SUCCESS",
  // "0", "FALSE", "TRUE", "nothing"), or null when no stub fills it.
  const char *(*stub)(const PMIC_OPS &ops);
  PmicOutcome (*invoke)(const PMIC_OPS &ops, const PmicCallRequest &call);
};

// The 47 slots in table order.
const std::vector<PmicSlot> &pmicSlots();

struct PmicCallRequest {
  const PmicSlot *slot;
  std::vector<std::uint64_t> values;     // per parameter: the input, or an out-parameter's value before the call
  std::vector<REGISTER_SETTING> table;   // ApplyRegisterTable's records
  std::string label;                     // optional, echoed in every output
};

class Platform;

// A step between PMIC calls: a change of the state of the platform it runs
// on, applied at once, or a pause while the platform runs on.
struct ScenarioStep {
  std::string text;                       // what it does, for the reports
  std::string label;
  Nanoseconds wait = 0;                   // a pause: virtual time to let pass
  std::function<void(Platform &)> apply;  // a change; empty for a pause
  // A change of one I2C device: where it is attached (its first address).
  struct Device {
    unsigned bus;
    std::uint16_t address;
    bool tenBit;
  };
  std::optional<Device> device;
};

using PmicCallsEntry = std::variant<PmicCallRequest, ScenarioStep>;

// Reads "pmic_calls", in order: operation names, objects {"op": name,
// parameter: value, ..., "label": text} (ApplyRegisterTable takes "table":
// [{"register", "operation", "mask", "value"}]), and steps:
//   {"device": kind, ["bus", "address",] field: value, ...}  the state fields of a device kind
//   {"power_unit": {"registers", "grant_latency_ns", "bus_usage"}}
//   {"i2c": {bus: {"condition", "bar0", ..., "clock_hz", ...}}}  a controller's and its function's fields
//   {"platform": {"fixed_registers", "revision", "costs", "pm_base", "pm_timer_start"}}
//   {"protocols": {"nvs_area", "platform_policy"}}
//   {"wait_ns": n}
// each with an optional "label". The knobs only the boot consumes (the HOB
// list, variables, table refusals, the device list) are rejected with the
// reason. `devices` are the scenario's placed devices.
std::vector<PmicCallsEntry> parsePmicCalls(const Field &f, const std::vector<PlacedDevice> &devices);

}  // namespace model
