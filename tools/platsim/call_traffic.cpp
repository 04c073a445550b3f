#include "tools/platsim/call_traffic.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "model/core/register_traffic.h"
#include "tools/platsim/boot_report.h"
#include "tools/platsim/time_budget.h"

namespace platsim {

namespace {

constexpr TrafficKind kKinds[] = {TrafficKind::I2c, TrafficKind::Sideband, TrafficKind::Firmware, TrafficKind::Wait,
                                  TrafficKind::Collision};

// A device address as the driver wrote it: two hex digits, three for a 10-bit one.
std::string deviceAddress(std::uint16_t address, bool tenBit) {
  return tenBit ? fmt::format("{:03X}", address) : fmt::format("{:02X}", address);
}

class Collector {
 public:
  explicit Collector(const Operation &op) : op_(op) {}

  void add(model::Nanoseconds at, model::Nanoseconds end, TrafficKind kind, std::string text, nlohmann::json json) {
    json["kind"] = trafficKindName(kind);
    json["offset_ns"] = at - op_.begin;
    lines_.push_back({at, end, kind, std::move(text), std::move(json)});
  }

  // In time order; waits with no other line between them (a poll loop's
  // delays) become one line.
  std::vector<TrafficLine> sorted() {
    std::stable_sort(lines_.begin(), lines_.end(), [](const auto &x, const auto &y) { return x.at < y.at; });
    std::vector<TrafficLine> out;
    for (std::size_t i = 0; i < lines_.size();) {
      std::size_t n = 1;
      model::Nanoseconds waited = lines_[i].end - lines_[i].at;
      if (lines_[i].kind == TrafficKind::Wait)
        for (; i + n < lines_.size() && lines_[i + n].kind == TrafficKind::Wait; n++) waited += lines_[i + n].end - lines_[i + n].at;
      TrafficLine line = lines_[i];
      if (n > 1) {
        line.end = lines_[i + n - 1].end;
        line.text = fmt::format("{:.1f} us in {} waits, over {:.1f} us with the polls between", waitedUs(waited), n,
                                waitedUs(line.end - line.at));
        line.json["duration_ns"] = waited;
        line.json["count"] = n;
        line.json["span_ns"] = line.end - line.at;
      }
      out.push_back(std::move(line));
      i += n;
    }
    return out;
  }

  static double waitedUs(model::Nanoseconds ns) { return static_cast<double>(ns) / 1e3; }

 private:
  const Operation &op_;
  std::vector<TrafficLine> lines_;
};

bool tenBitDevice(const model::RegisterAccess &a, const std::vector<model::I2cTransaction> &segments) {
  return std::any_of(segments.begin(), segments.end(),
                     [&](const auto &s) { return s.bus == a.bus && s.address == a.address && s.tenBit; });
}

void addI2c(Collector &out, const std::vector<model::I2cTransaction> &segments) {
  for (const auto &a : model::decodeRegisterAccesses(segments)) {
    nlohmann::json j = {{"bus", a.bus},     {"address", a.address}, {"register", a.reg}, {"read", a.read},
                        {"acked", a.acked}, {"start_ns", a.start},  {"end_ns", a.end}};
    j["value"] = a.value ? nlohmann::json(*a.value) : nlohmann::json();
    if (tenBitDevice(a, segments)) j["ten_bit"] = true;
    out.add(a.start, a.end, TrafficKind::I2c, registerAccessText(a, segments), j);
  }
  for (const auto &s : segments)
    if (s.bytes.empty()) {
      nlohmann::json j = {{"bus", s.bus},         {"address", s.address}, {"register", nullptr}, {"value", nullptr},
                          {"read", s.read},       {"acked", s.acked},     {"start_ns", s.start}, {"end_ns", s.end}};
      if (s.tenBit) j["ten_bit"] = true;
      out.add(s.start, s.end, TrafficKind::I2c, addressOnlyText(s), j);
    }
}

// Runs of the same firmware call with nothing else between them (a lookup
// per transaction) are shown once with their count.
struct TimedCall {
  std::size_t record;  // index in the trace
  model::Nanoseconds at;
  model::FirmwareCall call;
};

void addFirmwareCalls(Collector &out, const std::vector<TimedCall> &calls) {
  for (std::size_t c = 0; c < calls.size();) {
    const auto &[record, at, call] = calls[c];
    std::size_t n = 1;
    while (c + n < calls.size() && calls[c + n].record == record + n && calls[c + n].call.service == call.service &&
           calls[c + n].call.subject == call.subject && calls[c + n].call.status == call.status)
      n++;
    out.add(at, at, TrafficKind::Firmware,
            fmt::format("{} {} -> {}{}", call.service, call.subject, formatStatus(call.status),
                        n > 1 ? fmt::format(" (x{})", n) : ""),
            {{"service", call.service}, {"subject", call.subject}, {"status", call.status}, {"count", n}});
    c += n;
  }
}

}  // namespace

const char *trafficKindName(TrafficKind kind) {
  switch (kind) {
    case TrafficKind::I2c: return "i2c";
    case TrafficKind::Sideband: return "sideband";
    case TrafficKind::Firmware: return "firmware";
    case TrafficKind::Wait: return "wait";
    case TrafficKind::Collision: return "collision";
  }
  return "?";
}

std::set<TrafficKind> allTrafficKinds() { return {std::begin(kKinds), std::end(kKinds)}; }

std::set<TrafficKind> parseTrafficKinds(const std::string &list) {
  std::set<TrafficKind> kinds;
  std::size_t from = 0;
  while (from <= list.size()) {
    const std::size_t comma = std::min(list.find(',', from), list.size());
    const std::string name = list.substr(from, comma - from);
    const auto *kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                    [&](TrafficKind k) { return name == trafficKindName(k); });
    if (kind == std::end(kKinds))
      throw std::invalid_argument(fmt::format("\"{}\" is not a kind of traffic (i2c, sideband, firmware, wait, collision)", name));
    kinds.insert(*kind);
    from = comma + 1;
  }
  return kinds;
}

std::string registerAccessText(const model::RegisterAccess &a, const std::vector<model::I2cTransaction> &segments) {
  const std::string value = a.value ? fmt::format("{:02X}", *a.value) : "--";
  return fmt::format("bus {} {} {} {:02X} {} {} {}", a.bus, deviceAddress(a.address, tenBitDevice(a, segments)),
                     a.read ? "r" : "w", a.reg, a.read ? "->" : ":=", value, a.acked ? "ACK" : "NACK");
}

std::string addressOnlyText(const model::I2cTransaction &s) {
  return fmt::format("bus {} {} {} (address only) {}", s.bus, deviceAddress(s.address, s.tenBit), s.read ? "r" : "w",
                     s.acked ? "ACK" : "NACK");
}

std::string microseconds(model::Nanoseconds ns) { return fmt::format("{:.3f} us", static_cast<double>(ns) / 1e3); }

std::vector<TrafficLine> operationTraffic(model::Platform &platform, const Operation &op) {
  Collector out(op);
  std::vector<model::I2cTransaction> segments;
  std::vector<TimedCall> firmwareCalls;
  const auto records = recordsOf(platform, op);
  for (std::size_t i = 0; i < records.size(); i++) {
    const model::TraceRecord &r = records[i];
    if (const auto *s = std::get_if<model::I2cTransaction>(&r.event)) segments.push_back(*s);
    if (const auto *c = std::get_if<model::FirmwareCall>(&r.event)) firmwareCalls.push_back({i, r.time, *c});
    if (const auto *m = std::get_if<model::SidebandMessage>(&r.event))
      out.add(r.time, r.time, TrafficKind::Sideband,
              fmt::format("port {} {} {:#05x} {} {:#010x}", m->port, m->write ? "w" : "r", m->reg, m->write ? ":=" : "->",
                          m->value),
              {{"port", m->port},
               {"register", m->reg},
               {"value", m->value},
               {"write", m->write},
               {"control", m->control},
               {"data", m->data},
               {"extension", m->extension}});
    if (const auto *c = std::get_if<model::BusCollision>(&r.event))
      out.add(c->start, c->end, TrafficKind::Collision,
              fmt::format("bus {}: the transaction from {} to {} ran while the power unit used the bus", c->bus,
                          microseconds(c->start), microseconds(c->end)),
              {{"bus", c->bus}, {"start_ns", c->start}, {"end_ns", c->end}});
  }
  addI2c(out, segments);
  addFirmwareCalls(out, firmwareCalls);
  for (const auto &d : delayLoops(platform)) {
    const model::Nanoseconds from = std::max(d.begin, op.begin), to = std::min(d.end, op.end);
    if (to > from)
      out.add(from, to, TrafficKind::Wait, fmt::format("{:.1f} us", Collector::waitedUs(to - from)),
              {{"duration_ns", to - from}});
  }
  return out.sorted();
}

}  // namespace platsim
