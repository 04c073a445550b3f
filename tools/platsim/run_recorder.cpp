#include "tools/platsim/run_recorder.h"

#include <algorithm>

#include "soc/soc_registers.h"

namespace platsim {

// What is gathered for the call in progress.
struct RunRecorder::Call {
  Operation &op;
  bool boot;  // the boot's firmware calls are listed apart
  CallTraffic traffic;
  // The same traffic with every primitive access among it, when they are
  // listed: the lines shown then. What failed is counted on `traffic`, so
  // that it does not depend on what is listed.
  std::optional<CallTraffic> listed;
  std::vector<Interval> wire, semaphore, delays;
  model::Nanoseconds activityEnd;

  void add(const model::TraceRecord &r, bool shown) {
    traffic.add(r, shown);
    if (listed) listed->add(r, shown);
  }
  void accessed() {
    traffic.accessed();
    if (listed) listed->accessed();
  }
  void addLine(TrafficLine line) {
    if (listed) listed->addLine(line);
    traffic.addLine(std::move(line));
  }
};

RunRecorder::RunRecorder(model::Platform &platform, Session &session, const SessionOptions &options)
    : platform_(platform), session_(session), keepWire_(options.keepWire), listAccesses_(options.listAccesses),
      wire_(platform, [this](unsigned bus, const WirePhase &phase) {
        if (call_) call_->wire.push_back({phase.begin, phase.end});
        if (!keepWire_) return;
        auto it = std::find_if(session_.buses.begin(), session_.buses.end(), [&](const auto &b) { return b.bus == bus; });
        if (it == session_.buses.end()) {
          session_.buses.push_back({bus, 0.5, {}});
          it = session_.buses.end() - 1;
        }
        it->phases.push_back(phase);
      }) {
  wire_.onControllerAccess([this](unsigned bus, std::uint64_t offset, const model::PrimitiveAccess &a) {
    fifoWaits_.access(bus, offset, a);
  });
  if (options.trace) writer_.emplace(*options.trace);
  records_ = platform.trace().records().size();  // what came before, so record numbers index the kept trace
  if (!options.keepRecords) platform.trace().setLimit(0);
  platform.trace().setListener(this);
}

RunRecorder::~RunRecorder() { platform_.trace().setListener(nullptr); }

namespace {
bool timerRead(const model::PrimitiveAccess &a) {
  return a.kind == model::AccessKind::PortIn && a.address == ACPI_PM_TIMER_PORT;
}
}  // namespace

void RunRecorder::onRecord(const model::TraceRecord &r) {
  if (const auto *a = std::get_if<model::PrimitiveAccess>(&r.event)) {
    onAccess(r.time, *a);
    return;
  }
  records_++;
  if (writer_) writer_->record(r, tag_);
  wire_.add(r);
  // The semaphore's request, the polls that wait for it and its grant (or
  // withdrawal) make one line; a release replaces the write that made it.
  bool shown = true;
  if (const auto *m = std::get_if<model::SidebandMessage>(&r.event)) {
    auto seen = semaphore_.onMessage(r.time, *m);
    if (seen.step) {
      const SemaphoreStep &s = seen.step->step;
      if (call_ && s.what != SemaphoreStep::What::Released) call_->semaphore.push_back({seen.step->since, r.time});
      if (writer_ && s.what == SemaphoreStep::What::Granted) writer_->semaphore(r.time, "granted", tag_);
      if (writer_ && s.what == SemaphoreStep::What::Released) writer_->semaphore(r.time, "released", tag_);
      if (call_) call_->addLine({seen.step->since, r.time, TrafficKind::Semaphore, s});
    }
    shown = !seen.semaphore;
  }
  if (!call_) return;
  if (const auto *s = std::get_if<model::I2cTransaction>(&r.event)) call_->activityEnd = std::max(call_->activityEnd, s->end);
  if (call_->boot)
    if (const auto *c = std::get_if<model::FirmwareCall>(&r.event)) session_.bootFirmwareCalls.push_back(*c);
  call_->add(r, shown);
}

// Most records are accesses, and most accesses are the PM timer reads of a
// MicroDelay loop: one inside a run only extends it.
void RunRecorder::onAccess(model::Nanoseconds at, const model::PrimitiveAccess &a) {
  records_++;
  if (writer_) writeAccess(at, a);
  if (delaySince_ && timerRead(a)) {
    if (call_) call_->accessed();
    return;
  }
  accessed(at, a);
}

void RunRecorder::writeAccess(model::Nanoseconds at, const model::PrimitiveAccess &a) {
  writer_->record(model::TraceRecord(at, a), tag_);
}

void RunRecorder::accessed(model::Nanoseconds at, const model::PrimitiveAccess &a) {
  if (timerRead(a)) {
    if (!delaySince_) delaySince_ = at;
  } else {
    wire_.access(at, a);
    if (delaySince_) {
      delayEnded(*delaySince_, at);
      delaySince_.reset();
    }
  }
  if (!call_) return;
  call_->accessed();
  // A run of PM timer reads is the wait it makes.
  if (call_->listed && !delaySince_) {
    const auto space = a.kind == model::AccessKind::PortIn || a.kind == model::AccessKind::PortOut ? model::AddressSpace::Io
                                                                                                    : model::AddressSpace::Memory;
    call_->listed->addLine({at, at, TrafficKind::Access,
                            PrimitiveAccessLine{a, platform_.machine().addressMap().claim(space, a.address)}});
  }
}

// A MicroDelay loop, as far as it lies in the call (a run still going when
// the call returns counts up to the return there, and on in the next call).
void RunRecorder::delayEnded(model::Nanoseconds begin, model::Nanoseconds end) {
  if (!call_) return;
  const model::Nanoseconds from = std::max(begin, call_->op.begin);
  if (end <= from) return;
  // The delays between the polls of a semaphore request are in its line,
  // and in the call's time split they are semaphore time whatever else
  // overlaps them (the request's span, up to its grant, its withdrawal or
  // the return, covers them): they are not kept. A request the driver never
  // sees granted polls hundreds of thousands of times.
  const auto requested = semaphore_.requestedSince();
  if (requested && from >= *requested) return;
  call_->delays.push_back({from, end});
  if (!requested) call_->addLine({from, end, TrafficKind::Wait, WaitRun{end - from, 1}});
}

void RunRecorder::beginOperation(Operation &op, std::size_t index) {
  wire_.platformChanged();
  fifoWaits_.endCall();  // what the driver left before the call (a step between) is not the call's
  op.firstRecord = records_;
  tag_.emplace(index, op.name, op.request ? op.request->label : "");
  call_ = std::make_unique<Call>(Call{op, index == 0, CallTraffic(platform_.machine().powerUnit()), std::nullopt, {}, {}, {}, op.end});
  if (listAccesses_) call_->listed.emplace(platform_.machine().powerUnit());
  showPowerUnitBus(std::nullopt);
}

// The power unit's windows on bus 6 in the call, as lines of its traffic:
// those already begun when the call begins (so that they come first), then
// at its return those that began during it.
void RunRecorder::showPowerUnitBus(std::optional<model::Nanoseconds> callEnd) {
  const Operation &op = call_->op;
  for (const auto &w : platform_.machine().powerUnit().windowsUsed()) {
    const bool began = w.start <= op.begin;
    if (w.end <= op.begin || (callEnd ? began || w.start >= *callEnd : !began)) continue;
    const model::Nanoseconds end = callEnd ? std::min(w.end, *callEnd) : w.end;
    call_->addLine({std::max(w.start, op.begin), end, TrafficKind::PowerUnit, PowerUnitBusLine{w}});
  }
}

void RunRecorder::endOperation() {
  wire_.flush();
  Call &call = *call_;
  Operation &op = call.op;
  if (delaySince_) delayEnded(*delaySince_, op.end);
  if (const auto since = semaphore_.requestedSince()) call.semaphore.push_back({*since, op.end});
  if (auto checks = semaphore_.takeChecks(op.end)) call.addLine(std::move(*checks));
  showPowerUnitBus(op.end);
  auto [lines, failures] = call.traffic.finish();
  op.traffic = call.listed ? call.listed->finish().lines : std::move(lines);
  op.failures = failures;
  op.failures.fifoTimeouts = fifoWaits_.endCall();
  op.activityEnd = std::max(call.activityEnd, op.end);
  op.budget = splitCall(op.name, {op.begin, op.end}, std::move(call.wire), std::move(call.semaphore), std::move(call.delays));
  op.endRecord = records_;
  call_.reset();
  tag_.reset();
  writePowerUnitBus(false);
}

void RunRecorder::step(const StepRun &step) {
  if (writer_) writer_->step(step.at, step.step->text, step.step->label);
}

// The power unit's windows on bus 6, each once it is over (all of them at the end).
void RunRecorder::writePowerUnitBus(bool all) {
  const auto windows = platform_.machine().powerUnit().windowsUsed();
  const model::Nanoseconds now = platform_.clock().now();
  for (; powerUnitWindowsWritten_ < windows.size(); powerUnitWindowsWritten_++) {
    const auto &w = windows[powerUnitWindowsWritten_];
    if (!all && w.end > now) break;
    if (writer_) writer_->powerUnitBus(model::kPmicBus, w);
  }
  if (all) session_.powerUnitBus = windows;
}

void RunRecorder::finish() {
  wire_.flush();
  writePowerUnitBus(true);
  session_.semaphore = semaphore_.periods(platform_.clock().now());
  for (auto &bus : session_.buses) bus.highShare = wire_.highShare(bus.bus);
  std::sort(session_.buses.begin(), session_.buses.end(), [](const auto &a, const auto &b) { return a.bus < b.bus; });
  session_.records = records_;
}

}  // namespace platsim
