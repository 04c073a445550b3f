// One run under test: the boot of a fresh image, then PMIC calls through
// mPmicOps and the scenario's steps between them, each call within its
// virtual-time deadline and judged by the oracles as soon as it returned. The fuzz targets and the fault sweep share it.
#pragma once
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/robustness/fault_injector.h"
#include "model/robustness/oracles.h"
#include "model/scenario/scenario_pmic_calls.h"

namespace model {

struct OperationTime {
  std::string name;  // "boot" or the slot's name
  Nanoseconds duration;
  // What the duration was held to: the operation's own bound and the time it
  // waited for the PMIC bus semaphore (at most kSemaphoreWaitAllowance a request).
  Nanoseconds base = kOperationBound;
  Nanoseconds semaphoreWait = 0;
};

struct CheckedRun {
  EFI_STATUS bootStatus = 0;
  std::vector<OperationTime> times;  // of the operations that returned, in order
  std::optional<Violation> violation;
  std::string violatedIn;  // the operation the violation came from
  bool reset = false;      // the run ended at a platform reset the driver requested
  std::size_t skipped = 0; // calls and steps not made: the run's time budget was spent
};

inline constexpr Nanoseconds kNoTimeBudget = ~Nanoseconds{0};

// The trace is cleared after each operation has been checked, so a trace
// limit (Trace::setLimit) bounds what one operation keeps. The run stops at
// the first violation, and at a platform reset the driver requests: the
// operation then ends at the reset, and nothing after it runs. After each call the platform idles for a millisecond,
// so the call's last transaction has left the wire before it is judged.
// `onOperation`, when given, sees each operation's records before they go.
using OperationRecords = std::function<void(const std::string &operation, std::span<const TraceRecord> records)>;
// Once the calls and steps since the boot have taken `timeBudget` of virtual
// time, the rest are not made; an operation under way always completes.
CheckedRun runChecked(Platform &platform, FaultInjector &injector, std::span<const std::uint8_t> hobList,
                      const std::vector<PmicCallsEntry> &calls, const OperationRecords &onOperation = {},
                      Nanoseconds timeBudget = kNoTimeBudget);

}  // namespace model
