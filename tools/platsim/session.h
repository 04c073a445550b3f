// One run of the simulator: the boot of the driver, then the scenario's PMIC
// operations through mPmicOps, each with the stretch of virtual time that
// belongs to it, its traffic and its time budget, and the steps between
// them. The trace is summarised as it is made, one call at a time, so that
// a run of any length keeps only what its report shows.
#pragma once
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "model/driver_under_test.h"
#include "model/platform.h"
#include "model/scenario/scenario_json.h"
#include "model/scenario/scenario_pmic_calls.h"
#include "tools/platsim/bus_timeline.h"
#include "tools/platsim/call_traffic.h"
#include "tools/platsim/semaphore_tracker.h"
#include "tools/platsim/time_budget.h"

namespace platsim {

struct Operation {
  std::string name;            // "boot" for DriverEntryPoint, else the slot name
  model::Nanoseconds begin = 0;  // virtual time of the call
  model::Nanoseconds end = 0;    // and of its return
  model::Nanoseconds activityEnd = 0;  // the end of its last I2C segment, or `end`
  std::size_t firstRecord = 0;   // the trace records it caused: [firstRecord, endRecord)
  std::size_t endRecord = 0;
  // PMIC calls only.
  const model::PmicCallRequest *request = nullptr;
  bool available = true;       // false: the slot is empty (or there is no table); it was not called
  model::PmicOutcome outcome;
  std::vector<TrafficLine> traffic;  // in time order, poll loops folded
  CallFailures failures;
  TimeSplit budget;
};

// A step as it ran: at `at`, before the operation `nextOperation` (an index
// into Session::operations; their count when no call followed).
struct StepRun {
  const model::ScenarioStep *step;
  model::Nanoseconds at;
  std::size_t nextOperation;
  std::size_t firstRecord;  // the trace's length when it ran (a step itself records nothing)
  // A step that changes an I2C device: whether a later call addressed it.
  std::optional<bool> deviceReached = std::nullopt;
};

struct Session {
  EFI_STATUS bootStatus = 0;
  model::VariableStore::Contents variablesBefore;
  std::optional<unsigned> pmicType;  // header Type of the selected table; nothing when mPmicOps is NULL
  std::vector<Operation> operations;  // the boot first
  std::vector<StepRun> steps;
  std::vector<model::FirmwareCall> bootFirmwareCalls;
  std::vector<SemaphorePeriod> semaphore;     // the driver's requests and holds of the PMIC bus semaphore
  std::vector<model::BusWindow> powerUnitBus; // the power unit's own use of bus 6
  std::vector<BusTimeline> buses;             // every bus that carried a segment (when kept)
  std::uint64_t records = 0;                  // trace records made
};

struct SessionOptions {
  std::ostream *trace = nullptr;  // the trace as JSON lines, written as it is made
  bool keepRecords = true;        // the platform's trace keeps every record (tests read them)
  bool keepWire = true;           // Session::buses, every wire phase of the run (for a waveform)
};

// After each PMIC call the platform idles this long, so the call's last
// transaction has left the wire (a write returns once its last byte has left
// the transmit FIFO) and the trace shows it among the call's records before
// the next call begins; the idle time belongs to no operation.
inline constexpr model::Nanoseconds kIdleBetweenOperations = 1'000'000;

// Boots `driver` (the host build or the image) on its platform and makes the
// calls, with the steps between them.
Session runSession(model::Platform &platform, model::DriverUnderTest &driver,
                   const std::vector<model::PmicCallsEntry> &entries, const SessionOptions &options = {});

// The trace records of one operation, when the trace kept them.
std::vector<model::TraceRecord> recordsOf(model::Platform &platform, const Operation &op);

}  // namespace platsim
