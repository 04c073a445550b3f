#include "tools/platsim/session.h"

#include <algorithm>

#include "pmic/pmic_ops.h"
#include "tools/platsim/run_recorder.h"

namespace platsim {

namespace {

void idle(model::Platform &platform) {
  platform.clock().advance(kIdleBetweenOperations);
  platform.machine().catchUp();
}

// A step changes the platform's state at once, or lets the platform run on
// (the I2C engines follow the clock as they would at the next access).
void runStep(model::Platform &platform, const model::ScenarioStep &step) {
  if (step.apply) step.apply(platform);
  platform.clock().advance(step.wait);
  platform.machine().catchUp();
}

// Any of `addresses` on `bus` in the line, or in a poll loop's round.
bool reaches(const TrafficLine &line, unsigned bus, const std::vector<std::uint16_t> &addresses) {
  auto at = [&](unsigned b, std::uint16_t a) {
    return b == bus && std::find(addresses.begin(), addresses.end(), a) != addresses.end();
  };
  if (const auto *r = std::get_if<RegisterAccessLine>(&line.detail)) return at(r->access.bus, r->access.address);
  if (const auto *s = std::get_if<AddressOnlyLine>(&line.detail)) return at(s->segment.bus, s->segment.address);
  if (const auto *p = std::get_if<PollLoop>(&line.detail))
    return std::any_of(p->pattern.begin(), p->pattern.end(), [&](const auto &l) { return reaches(l, bus, addresses); });
  return false;
}

// For each step that changed an I2C device: did a later call address it (at
// any of its addresses: a PMIC with two addresses is one device)?
void noteDevicesReached(model::Platform &platform, Session &session) {
  const auto &devices = platform.scenario().machine.devices;
  for (auto &step : session.steps) {
    const auto &changed = step.step->device;
    if (!changed) continue;
    const auto found = std::find_if(devices.begin(), devices.end(), [&](const auto &d) {
      return d.bus == changed->bus && d.address == changed->address && d.tenBit == changed->tenBit;
    });
    std::vector<std::uint16_t> addresses = {changed->address};
    if (found != devices.end() && found->model)
      for (const auto &d : devices)
        if (d.model == found->model && d.bus == changed->bus) addresses.push_back(d.address);
    bool reached = false;
    for (std::size_t i = step.nextOperation; i < session.operations.size() && !reached; i++)
      for (const auto &line : session.operations[i].traffic)
        if ((reached = reaches(line, changed->bus, addresses))) break;
    step.deviceReached = reached;
  }
}

}  // namespace

Session runSession(model::Platform &platform, model::DriverUnderTest &driver,
                   const std::vector<model::PmicCallsEntry> &entries, const SessionOptions &options) {
  Session session;
  session.variablesBefore = platform.firmware().variables().contents();
  // Each operation's report is built as it ends; the list does not move while one runs.
  session.operations.reserve(1 + entries.size());
  RunRecorder recorder(platform, session, options);

  Operation &boot = session.operations.emplace_back();
  boot.name = "boot";
  boot.begin = platform.clock().now();
  recorder.beginOperation(boot, 0);
  session.bootStatus = driver.boot();
  boot.end = platform.clock().now();
  recorder.endOperation();

  const PMIC_OPS *ops = driver.pmicOps();
  if (ops) session.pmicType = ops->Header.Type;
  for (const auto &entry : entries) {
    if (const auto *step = std::get_if<model::ScenarioStep>(&entry)) {
      session.steps.push_back({step, platform.clock().now(), session.operations.size(), recorder.records()});
      recorder.step(session.steps.back());
      runStep(platform, *step);
      continue;
    }
    const auto &call = std::get<model::PmicCallRequest>(entry);
    const std::size_t index = session.operations.size();
    Operation &op = session.operations.emplace_back();
    op.name = call.slot->name;
    op.begin = platform.clock().now();
    op.request = &call;
    op.available = ops && call.slot->filled(*ops);
    recorder.beginOperation(op, index);
    if (op.available) op.outcome = driver.callPmic(call);
    op.end = platform.clock().now();
    idle(platform);  // lets the call's last transaction finish into its own records
    recorder.endOperation();
  }
  recorder.finish();
  noteDevicesReached(platform, session);
  return session;
}

std::vector<model::TraceRecord> recordsOf(model::Platform &platform, const Operation &op) {
  const auto &all = platform.trace().records();
  return {all.begin() + static_cast<std::ptrdiff_t>(op.firstRecord), all.begin() + static_cast<std::ptrdiff_t>(op.endRecord)};
}

}  // namespace platsim
