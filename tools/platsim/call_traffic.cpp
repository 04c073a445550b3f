#include "tools/platsim/call_traffic.h"

#include <algorithm>

#include <fmt/format.h>

#include "model/devices/machine.h"

namespace platsim {

namespace {

model::RegisterAccess accessOf(const model::I2cTransaction &s) {
  model::RegisterAccess a{s.bus, s.address, s.bytes[0], std::nullopt, false, s.acked, s.start, s.end};
  if (s.bytes.size() >= 2) a.value = s.bytes[1];
  return a;
}

// What a poll reads: a device register or a sideband register, and the value it saw.
struct Reading {
  std::uint64_t target;
  std::uint64_t value;
};
std::optional<Reading> readingOf(const TrafficLine &line) {
  if (const auto *r = std::get_if<RegisterAccessLine>(&line.detail); r && r->access.read)
    return Reading{(1ull << 40) | (std::uint64_t{r->access.bus} << 24) | (std::uint64_t{r->access.address} << 8) | r->access.reg,
                   r->access.value.value_or(0x100)};
  if (const auto *m = std::get_if<model::SidebandMessage>(&line.detail); m && !m->write)
    return Reading{(2ull << 40) | (std::uint64_t{m->port} << 32) | m->reg, m->value};
  return std::nullopt;
}

// A loop that polled a register and stopped while it still read the same
// (the call returned, or went on without the reading changing) gave up: a
// time-out. The semaphore's polls are in its own line, counted by its withdrawal.
bool gaveUp(const TrafficLine &loopLine, const std::vector<TrafficLine> &lines, std::size_t index) {
  const auto &loop = std::get<PollLoop>(loopLine.detail);
  std::optional<Reading> polled;
  for (const auto &l : loop.pattern)
    if ((polled = readingOf(l))) break;
  if (!polled) return false;
  if (loop.endedWithCall) return true;
  // The next reading, past the waits that end the last round.
  for (std::size_t i = index + 1; i < lines.size(); i++) {
    if (lines[i].kind == TrafficKind::Wait) continue;
    const auto after = readingOf(lines[i]);
    return !(after && after->target == polled->target && after->value != polled->value);
  }
  return true;
}

std::string counted(std::size_t n, const char *one, const char *many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

}  // namespace

bool CallFailures::any() const {
  return nacks || arbitrationLosses || collisions || semaphoreTimeouts || pollTimeouts || fifoTimeouts || resetRequests;
}

std::string failuresText(const CallFailures &f) {
  std::vector<std::string> parts;
  if (f.nacks) parts.push_back(counted(f.nacks, "NACK", "NACKs"));
  if (f.arbitrationLosses) parts.push_back(counted(f.arbitrationLosses, "arbitration lost to the power unit", "arbitrations lost to the power unit"));
  if (f.collisions) parts.push_back(counted(f.collisions, "collision with the power unit", "collisions with the power unit"));
  if (f.semaphoreTimeouts) parts.push_back(counted(f.semaphoreTimeouts, "semaphore time-out", "semaphore time-outs"));
  if (f.pollTimeouts) parts.push_back(counted(f.pollTimeouts, "poll time-out", "poll time-outs"));
  if (f.fifoTimeouts) parts.push_back(counted(f.fifoTimeouts, "FIFO time-out", "FIFO time-outs"));
  if (f.resetRequests) parts.push_back(counted(f.resetRequests, "platform reset request", "platform reset requests"));
  return fmt::format("{}", fmt::join(parts, ", "));
}

nlohmann::json failuresJson(const CallFailures &f) {
  return {{"nacks", f.nacks},
          {"arbitration_losses", f.arbitrationLosses},
          {"collisions", f.collisions},
          {"semaphore_timeouts", f.semaphoreTimeouts},
          {"poll_timeouts", f.pollTimeouts},
          {"fifo_timeouts", f.fifoTimeouts},
          {"reset_requests", f.resetRequests}};
}

void CallTraffic::add(const model::TraceRecord &r, bool shown) {
  if (std::holds_alternative<model::PrimitiveAccess>(r.event)) {
    accessed();
    return;
  }
  if (const auto *c = std::get_if<model::FirmwareCall>(&r.event)) {
    if (firmwareRun_ && firmwareRun_->call.service == c->service && firmwareRun_->call.subject == c->subject &&
        firmwareRun_->call.status == c->status) {
      firmwareRun_->count++;
      return;
    }
    endFirmwareRun();
    firmwareRun_ = FirmwareRun{*c, 1};
    firmwareAt_ = r.time;
    return;
  }
  endFirmwareRun();
  if (!shown) return;
  if (const auto *s = std::get_if<model::I2cTransaction>(&r.event)) i2cSegment(*s);
  if (const auto *m = std::get_if<model::SidebandMessage>(&r.event))
    addLine({r.time, r.time, TrafficKind::Sideband, *m});
  if (const auto *c = std::get_if<model::BusCollision>(&r.event)) addLine({c->start, c->end, TrafficKind::Collision, *c});
  if (std::holds_alternative<model::ResetRequest>(r.event)) failures_.resetRequests++;
}

void CallTraffic::endFirmwareRun() {
  if (!firmwareRun_) return;
  addLine({firmwareAt_, firmwareAt_, TrafficKind::Firmware, std::move(*firmwareRun_)});
  firmwareRun_.reset();
}

// A write segment of register and data byte is a register write; a write of
// the register alone followed by a read segment of the same device is a
// register read; a segment without bytes is shown as an address alone.
void CallTraffic::i2cSegment(const model::I2cTransaction &s) {
  if (pendingWrite_) {
    model::RegisterAccess a = accessOf(*pendingWrite_);
    const bool tenBit = pendingWrite_->tenBit;
    pendingWrite_.reset();
    if (s.read && s.bus == a.bus && s.address == a.address) {
      a.read = true;
      a.acked = a.acked && s.acked;
      if (!s.bytes.empty()) a.value = s.bytes[0];
      a.end = s.end;
      addLine({a.start, a.end, TrafficKind::I2c, RegisterAccessLine{a, tenBit}});
      if (s.bytes.empty()) addLine({s.start, s.end, TrafficKind::I2c, AddressOnlyLine{s}});
      return;
    }
    addLine({a.start, a.end, TrafficKind::I2c, RegisterAccessLine{a, tenBit}});
  }
  if (s.bytes.empty()) {
    addLine({s.start, s.end, TrafficKind::I2c, AddressOnlyLine{s}});
    return;
  }
  if (s.read) return;  // a read with no register write before it is no register access
  if (s.bytes.size() == 1) {
    pendingWrite_ = s;
    return;
  }
  const model::RegisterAccess a = accessOf(s);
  addLine({a.start, a.end, TrafficKind::I2c, RegisterAccessLine{a, s.tenBit}});
}

// Lines arrive nearly in order: each goes in from the back to its place
// (after the lines of the same time that came before it).
void CallTraffic::addLine(TrafficLine line) {
  auto place = unordered_.end();
  while (place != unordered_.begin() && std::prev(place)->at > line.at) --place;
  unordered_.insert(place, std::move(line));
  if (unordered_.size() > kReorderWindow) release(unordered_.size() - kReorderWindow);
}

void CallTraffic::release(std::size_t count) {
  for (std::size_t i = 0; i < count; i++) {
    countFailure(unordered_.front());
    folder_.add(std::move(unordered_.front()));
    unordered_.pop_front();
  }
}

void CallTraffic::countFailure(const TrafficLine &line) {
  std::optional<model::Nanoseconds> nackedAt;
  unsigned bus = 0;
  if (const auto *r = std::get_if<RegisterAccessLine>(&line.detail); r && !r->access.acked) {
    nackedAt = r->access.start;
    bus = r->access.bus;
  }
  if (const auto *s = std::get_if<AddressOnlyLine>(&line.detail); s && !s->segment.acked) {
    nackedAt = s->segment.start;
    bus = s->segment.bus;
  }
  if (nackedAt) {
    // The power unit drives bus 6 in its windows: an address sent then loses the arbitration.
    if (bus == model::kPmicBus) powerUnitWindows_ = powerUnit_.windowsUsed();
    const bool lost = bus == model::kPmicBus &&
                      std::any_of(powerUnitWindows_.begin(), powerUnitWindows_.end(),
                                  [&](const auto &w) { return *nackedAt >= w.start && *nackedAt < w.end; });
    (lost ? failures_.arbitrationLosses : failures_.nacks)++;
  }
  if (line.kind == TrafficKind::Collision) failures_.collisions++;
  if (const auto *s = std::get_if<SemaphoreStep>(&line.detail); s && s->what == SemaphoreStep::What::Withdrawn)
    failures_.semaphoreTimeouts++;
}

CallTraffic::Result CallTraffic::finish() {
  if (pendingWrite_) {
    const model::I2cTransaction s = *pendingWrite_;
    pendingWrite_.reset();
    const model::RegisterAccess a = accessOf(s);
    addLine({a.start, a.end, TrafficKind::I2c, RegisterAccessLine{a, s.tenBit}});
  }
  endFirmwareRun();
  release(unordered_.size());
  Result result{folder_.finish(), failures_};
  for (std::size_t i = 0; i < result.lines.size(); i++)
    if (std::holds_alternative<PollLoop>(result.lines[i].detail) &&
        gaveUp(result.lines[i], result.lines, i))
      result.failures.pollTimeouts++;
  return result;
}

}  // namespace platsim
