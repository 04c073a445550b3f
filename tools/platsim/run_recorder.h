// The session's listener on the trace: each record, as it is made, goes to
// the trace file, to the rebuild of the wire, to the MicroDelay loops and
// the semaphore, and to the traffic of the call it belongs to; when the call
// ends its report is built and the rest is let go.
#pragma once
#include <memory>
#include <optional>

#include "tools/platsim/fifo_waits.h"
#include "tools/platsim/session.h"
#include "tools/platsim/trace_jsonl.h"

namespace platsim {

class RunRecorder final : public model::TraceListener {
 public:
  RunRecorder(model::Platform &platform, Session &session, const SessionOptions &options);
  ~RunRecorder() override;
  RunRecorder(const RunRecorder &) = delete;
  RunRecorder &operator=(const RunRecorder &) = delete;

  void onRecord(const model::TraceRecord &record) override;
  void onAccess(model::Nanoseconds time, const model::PrimitiveAccess &access) override;

  // `op` has its name, request and begin; its records follow until endOperation.
  void beginOperation(Operation &op, std::size_t index);
  // After the call returned (op.end) and the platform idled.
  void endOperation();
  void step(const StepRun &step);
  // After the last operation.
  void finish();
  [[nodiscard]] std::uint64_t records() const { return records_; }

 private:
  struct Call;
  // An access that does more than extend a delay.
  void accessed(model::Nanoseconds at, const model::PrimitiveAccess &access);
  // Out of the way of the accesses that are not written.
  [[gnu::noinline]] void writeAccess(model::Nanoseconds at, const model::PrimitiveAccess &access);
  void delayEnded(model::Nanoseconds begin, model::Nanoseconds end);
  void writePowerUnitBus(bool all);
  void showPowerUnitBus(std::optional<model::Nanoseconds> callEnd);

  model::Platform &platform_;
  Session &session_;
  std::optional<TraceLineWriter> writer_;
  bool keepWire_;
  bool listAccesses_;
  WireRebuilder wire_;
  FifoWaitWatch fifoWaits_;
  SemaphoreTracker semaphore_;
  std::unique_ptr<Call> call_;
  std::optional<OperationTag> tag_;
  std::optional<model::Nanoseconds> delaySince_;  // in a run of PM timer reads since then
  std::uint64_t records_ = 0;
  std::size_t powerUnitWindowsWritten_ = 0;
};

}  // namespace platsim
