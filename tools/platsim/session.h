// One run of the simulator: the boot of the driver, then the scenario's PMIC
// operations through mPmicOps, each with the stretch of the trace and of
// virtual time that belongs to it, and the steps between them.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/driver_under_test.h"
#include "model/platform.h"
#include "model/scenario/scenario_json.h"
#include "model/scenario/scenario_pmic_calls.h"

namespace platsim {

struct Operation {
  std::string name;            // "boot" for DriverEntryPoint, else the slot name
  model::Nanoseconds begin = 0;  // virtual time of the call
  model::Nanoseconds end = 0;    // and of its return
  std::size_t firstRecord = 0;   // the trace records it caused: [firstRecord, endRecord)
  std::size_t endRecord = 0;
  // PMIC calls only.
  const model::PmicCallRequest *request = nullptr;
  bool available = true;       // false: the slot is empty (or there is no table); it was not called
  model::PmicOutcome outcome;
};

// A step as it ran: at `at`, before the operation `nextOperation` (an index
// into Session::operations; their count when no call followed).
struct StepRun {
  const model::ScenarioStep *step;
  model::Nanoseconds at;
  std::size_t nextOperation;
  std::size_t firstRecord;  // the trace's length when it ran (a step itself records nothing)
};

struct Session {
  EFI_STATUS bootStatus = 0;
  model::VariableStore::Contents variablesBefore;
  std::optional<unsigned> pmicType;  // header Type of the selected table; nothing when mPmicOps is NULL
  std::vector<Operation> operations;  // the boot first
  std::vector<StepRun> steps;
};

// After each PMIC call the platform idles this long, so the call's last
// transaction has left the wire (a write returns once its last byte has left
// the transmit FIFO) and the trace shows it among the call's records before
// the next call begins; the idle time belongs to no operation.
inline constexpr model::Nanoseconds kIdleBetweenOperations = 1'000'000;

// Boots `driver` (the host build or the image) on its platform and makes the
// calls, with the steps between them.
Session runSession(model::Platform &platform, model::DriverUnderTest &driver,
                   const std::vector<model::PmicCallsEntry> &entries);

// The trace records of one operation.
std::vector<model::TraceRecord> recordsOf(model::Platform &platform, const Operation &op);

}  // namespace platsim
