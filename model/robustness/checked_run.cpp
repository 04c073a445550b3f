#include "model/robustness/checked_run.h"

#include "pmic/pmic_ops.h"
#include "startup/module_globals.h"

namespace model {

namespace {
constexpr Nanoseconds kIdleAfterCall = 1'000'000;
}

CheckedRun runChecked(Platform &platform, FaultInjector &injector, std::span<const std::uint8_t> hobList,
                      const std::vector<PmicCallsEntry> &calls, const OperationRecords &onOperation,
                      Nanoseconds timeBudget) {
  CheckedRun run;
  Trace &trace = platform.trace();
  const VariableStore::Contents initial = platform.firmware().variables().contents();
  trace.clear();
  const Nanoseconds bootBegin = platform.clock().now();
  run.bootStatus = platform.boot();
  run.times.push_back({"boot", platform.clock().now() - bootBegin});
  if (onOperation) onOperation("boot", trace.records());
  run.violation = checkBoot(platform, run.bootStatus, hobList, initial, trace.records());
  if (run.violation) {
    run.violatedIn = "boot";
    return run;
  }
  trace.clear();

  const PMIC_OPS *ops = mPmicOps;
  injector.bindFront();
  const Nanoseconds callsBegin = platform.clock().now();
  for (std::size_t next = 0; next < calls.size(); next++) {
    if (platform.clock().now() - callsBegin >= timeBudget) {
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
    injector.enterOperation(call.slot->name);
    const Nanoseconds begin = platform.clock().now();
    const Nanoseconds waitedBefore = injector.semaphoreWaited();
    const Nanoseconds base = operationBound(mPmicType, call.slot->name);
    injector.setDeadline(begin + base, kSemaphoreWaitAllowance);
    try {
      call.slot->invoke(*ops, call);
    } catch (const DeadlineExceeded &stopped) {
      if (onOperation) onOperation(call.slot->name, trace.records());
      run.violation = Violation{"virtual time", stopped.what()};
      run.violatedIn = call.slot->name;
      break;
    } catch (const PlatformReset &) {
      run.times.push_back({call.slot->name, platform.clock().now() - begin, base, injector.semaphoreWaited() - waitedBefore});
      if (onOperation) onOperation(call.slot->name, trace.records());
      run.reset = true;
      break;
    }
    injector.clearDeadline();
    const Nanoseconds duration = platform.clock().now() - begin;
    run.times.push_back({call.slot->name, duration, base, injector.semaphoreWaited() - waitedBefore});
    platform.clock().advance(kIdleAfterCall);
    platform.machine().catchUp();
    if (onOperation) onOperation(call.slot->name, trace.records());
    const Nanoseconds bound =
        base + (injector.semaphoreWaited() - waitedBefore);
    run.violation = checkOperation(platform, duration, bound, trace.records());
    if (run.violation) {
      run.violatedIn = call.slot->name;
      break;
    }
    trace.clear();
  }
  injector.clearDeadline();
  return run;
}

}  // namespace model
