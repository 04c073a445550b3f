/*
 * Boots the platform, then works through the list of PMIC calls and scenario steps until the list
 * or the time budget ends or a call stops the run. Each call goes through the same order: tell the
 * injector, take snapshots of the running counters, set a deadline, call, clear the deadline,
 * idle, judge. The trace, the wire log and the unmapped accesses are emptied only after a call has
 * passed its check, so whatever a scenario step adds to them is still there when the next call is
 * judged.
 */
#include "model/robustness/checked_run.h"

#include <algorithm>

#include "model/robustness/call_watch.h"
#include "model/robustness/wire_log.h"
#include "pmic/pmic_ops.h"
#include "startup/module_globals.h"

namespace model {

namespace {
constexpr Nanoseconds kIdleAfterCall = 1'000'000;

// The controllers' receive-FIFO counters, summed over the buses.
struct ReceiveCounts {
  std::uint64_t taken = 0, empty = 0;
};
ReceiveCounts receiveCounts(Machine &machine) {
  ReceiveCounts counts;
  for (unsigned bus = 0; bus < kI2cBusCount; bus++) {
    counts.taken += machine.i2cController(bus).bytesTaken();
    counts.empty += machine.i2cController(bus).emptyReads();
  }
  return counts;
}

bool madeAccesses(std::span<const TraceRecord> records) {
  return std::any_of(records.begin(), records.end(),
                     [](const TraceRecord &r) { return std::holds_alternative<PrimitiveAccess>(r.event); });
}
}  // namespace

CheckedRun runChecked(Platform &platform, FaultInjector &injector, std::span<const std::uint8_t> hobList,
                      const std::vector<PmicCallsEntry> &calls, const OperationRecords &onOperation,
                      Nanoseconds timeBudget) {
  CheckedRun run;
  Trace &trace = platform.trace();
  WireLog wire(platform.machine());
  CallWatch watch(platform, injector);
  PowerUnit &unit = platform.machine().powerUnit();
  // Read before the boot can change it; the check of each later call gets this same value.
  const std::uint32_t semaphoreBeforeBoot = unit.value(PowerUnit::kRegPmicBusSemaphore);
  AddressMap &map = platform.machine().addressMap();
  trace.clear();
  map.clearUnmapped();
  const Nanoseconds bootBegin = platform.clock().now();
  injector.setDeadline("boot", bootBegin + kOperationBound, 0);
  try {
    run.bootStatus = platform.boot();
  } catch (const DeadlineExceeded &stopped) {
    injector.clearDeadline();
    if (onOperation) onOperation("boot", trace.records());
    run.violation = Violation{"virtual time", stopped.what()};
    run.violatedIn = "boot";
    return run;
  }
  injector.clearDeadline();
  // The fields left out default to kOperationBound and no semaphore wait, which is what the boot's
  // deadline allowed.
  run.times.push_back({"boot", platform.clock().now() - bootBegin});
  if (onOperation) onOperation("boot", trace.records());
  run.violation = checkBoot(platform, run.bootStatus, hobList, trace.records());
  if (run.violation) {
    run.violatedIn = "boot";
    return run;
  }
  trace.clear();
  wire.clear();
  map.clearUnmapped();

  // Taken once, after the boot. If it is null, the calls below are passed over while the
  // scenario's steps still run.
  const PMIC_OPS *ops = mPmicOps;
  injector.bindFront();
  const Nanoseconds callsBegin = platform.clock().now();
  for (std::size_t next = 0; next < calls.size(); next++) {
    if (platform.clock().now() - callsBegin >= timeBudget) {
      // Counts this entry too: stopping at index 7 of 10 entries skips 3. Calls passed over for an
      // empty slot are not included.
      run.skipped = calls.size() - next;
      break;
    }
    const auto &entry = calls[next];
    if (const auto *step = std::get_if<ScenarioStep>(&entry)) {
      if (step->apply) step->apply(platform);
      platform.clock().advance(step->wait);
      platform.machine().catchUp();
      continue;
    }
    const auto &call = std::get<PmicCallRequest>(entry);
    if (ops == nullptr || !call.slot->filled(*ops)) continue;
    // Comes before the start time and the snapshots, so what it does to the controllers is not
    // charged to the call.
    injector.enterOperation(call.slot->name);
    const Nanoseconds begin = platform.clock().now();
    const Nanoseconds waitedBefore = injector.semaphoreWaited();
    const ReceiveCounts receivedBefore = receiveCounts(platform.machine());
    const std::uint64_t goneReadsBefore = injector.controllerConfigGoneReads();
    const Nanoseconds base = operationBound(mPmicType, call.slot->name);
    injector.setDeadline(call.slot->name, begin + base, kSemaphoreWaitAllowance);
    PmicOutcome outcome;
    try {
      outcome = call.slot->invoke(*ops, call);
    } catch (const DeadlineExceeded &stopped) {
      injector.clearDeadline();
      if (onOperation) onOperation(call.slot->name, trace.records());
      run.violation = Violation{"virtual time", stopped.what()};
      run.violatedIn = call.slot->name;
      break;
    } catch (const PlatformReset &) {
      // A requested reset is a regular end: its time is kept and no violation is set, but the
      // operation is not judged.
      injector.clearDeadline();
      run.times.push_back({call.slot->name, platform.clock().now() - begin, base, injector.semaphoreWaited() - waitedBefore});
      if (onOperation) onOperation(call.slot->name, trace.records());
      run.reset = true;
      break;
    }
    injector.clearDeadline();
    // Measured before the idle time below, which would otherwise add a millisecond to each call.
    const Nanoseconds duration = platform.clock().now() - begin;
    run.times.push_back({call.slot->name, duration, base, injector.semaphoreWaited() - waitedBefore});
    platform.clock().advance(kIdleAfterCall);
    platform.machine().catchUp();
    if (onOperation) onOperation(call.slot->name, trace.records());
    // A semaphore wait is added to what the call may take: a base of 20 ms with 3 ms waited gives
    // 23 ms.
    const Nanoseconds bound =
        base + (injector.semaphoreWaited() - waitedBefore);
    // The counters run on from call to call, so the check is given this call's share as
    // differences.
    const ReceiveCounts received = receiveCounts(platform.machine());
    run.violation = checkOperation(platform, duration, bound,
                                   {semaphoreBeforeBoot, wire.segments(), call.slot->name, &outcome,
                                    madeAccesses(trace.records()), received.taken - receivedBefore.taken,
                                    received.empty - receivedBefore.empty, begin, injector.semaphoreReadings(), hobList,
                                    injector.controllerConfigGoneReads() - goneReadsBefore, &call});
    if (run.violation) {
      run.violatedIn = call.slot->name;
      break;
    }
    trace.clear();
    wire.clear();
    map.clearUnmapped();
  }
  injector.clearDeadline();
  return run;
}

}  // namespace model
