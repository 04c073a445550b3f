/*
 * Turns one line of a call's traffic into a 64-bit key, a text or a JSON object. Each of the three
 * is a visitor over the line's detail variant, so a new alternative does not compile until KeyOf,
 * TextOf and JsonOf all take it. A poll loop leads back into the public functions: its visitors
 * call lineKey, lineText or lineJson for the lines of its pattern. Nothing is kept between calls,
 * and the visitors only borrow the line or the hash for one visit.
 */
#include "tools/platsim/traffic_line.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "tools/platsim/boot_report.h"

namespace platsim {

namespace {

// Both allTrafficKinds and parseTrafficKinds work from this table, so a kind left out here is
// rejected by name even if trafficKindName knows it.
constexpr TrafficKind kKinds[] = {TrafficKind::I2c,       TrafficKind::Sideband,  TrafficKind::Firmware,
                                  TrafficKind::Wait,      TrafficKind::Collision, TrafficKind::Semaphore,
                                  TrafficKind::PowerUnit};

// A device address as the driver wrote it: two hex digits, three for a 10-bit one.
std::string deviceAddress(std::uint16_t address, bool tenBit) {
  return tenBit ? fmt::format("{:03X}", address) : fmt::format("{:02X}", address);
}

double us(model::Nanoseconds ns) { return static_cast<double>(ns) / 1e3; }

// A multiplicative hash over the words that make a line what it is.
class KeyHash {
 public:
  // The multiplication carries bits upward only; the shift folds high bits back into the low ones.
  // The order of the words counts.
  KeyHash &add(std::uint64_t word) {
    hash_ = (hash_ ^ word) * 0x100000001B3ull;
    hash_ ^= hash_ >> 29;
    return *this;
  }
  // Going through unsigned char keeps the hash independent of the sign of char. The length closes
  // the text, so "ab" then "c" differs from "a" then "bc".
  KeyHash &add(const std::string &text) {
    for (unsigned char c : text) hash_ = (hash_ ^ c) * 0x100000001B3ull;
    return add(text.size());
  }
  [[nodiscard]] std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

struct KeyOf {
  KeyHash &h;
  void operator()(const RegisterAccessLine &l) const {
    const auto &a = l.access;
    // The added one keeps a missing value (0) apart from a value of 00 (1).
    h.add(a.bus).add(a.address).add(a.reg).add(a.read).add(a.acked).add(a.value ? *a.value + 1u : 0u);
  }
  void operator()(const AddressOnlyLine &l) const { h.add(l.segment.bus).add(l.segment.address).add(l.segment.read).add(l.segment.acked); }
  // The fields that the text shows decide; control, data and extension appear only in the JSON.
  void operator()(const model::SidebandMessage &m) const { h.add(m.port).add(m.reg).add(m.value).add(m.write); }
  void operator()(const FirmwareRun &r) const { h.add(r.call.service).add(r.call.subject).add(r.call.status).add(r.count); }
  // The text shows the times too, but they stay out of the key, so two collisions on one bus count
  // as the same line.
  void operator()(const model::BusCollision &c) const { h.add(c.bus); }
  // Adds nothing, so waits of 50 us and 60 us get the same key and uneven waits do not make two
  // rounds differ.
  void operator()(const WaitRun &) const {}
  // The holding time is left out: releases after 10 us and after 12 us are the same step.
  void operator()(const SemaphoreStep &s) const { h.add(static_cast<std::uint64_t>(s.what)).add(s.polls).add(s.reads); }
  // Here the times are the content of the line, so two windows at different times get different
  // keys.
  void operator()(const PowerUnitBusLine &w) const { h.add(w.window.start).add(w.window.end); }
  void operator()(const PollLoop &p) const {
    h.add(p.count).add(p.endedWithCall);
    for (const auto &line : p.pattern) h.add(lineKey(line));
  }
};

// No default case, so a compiler can warn when a new step has no name; the last return serves
// values outside the enumeration.
const char *semaphoreWhat(SemaphoreStep::What what) {
  switch (what) {
    case SemaphoreStep::What::Granted: return "granted";
    case SemaphoreStep::What::Withdrawn: return "withdrawn";
    case SemaphoreStep::What::Released: return "released";
    case SemaphoreStep::What::Checked: return "checked";
  }
  return "?";
}

// Keeps the whole line because the span, `end` minus `at`, is stored there and not in the detail.
struct TextOf {
  const TrafficLine &line;
  std::string operator()(const RegisterAccessLine &l) const { return registerAccessText(l.access, l.tenBit); }
  std::string operator()(const AddressOnlyLine &l) const { return addressOnlyText(l.segment); }
  std::string operator()(const model::SidebandMessage &m) const {
    // The widths include the "0x": register 0x10 prints as 0x010, and a value of 1 as 0x00000001.
    return fmt::format("port {} {} {:#05x} {} {:#010x}", m.port, m.write ? "w" : "r", m.reg, m.write ? ":=" : "->",
                       m.value);
  }
  std::string operator()(const FirmwareRun &r) const {
    return fmt::format("{} {} -> {}{}", r.call.service, r.call.subject, formatStatus(r.call.status),
                       r.count > 1 ? fmt::format(" (x{})", r.count) : "");
  }
  std::string operator()(const model::BusCollision &c) const {
    return fmt::format("bus {}: the transaction from {} to {} ran while the power unit used the bus", c.bus,
                       microseconds(c.start), microseconds(c.end));
  }
  std::string operator()(const WaitRun &w) const {
    if (w.count == 1) return fmt::format("{:.1f} us", us(w.waited));
    // Three waits of 10 us with 15 us of polls between them read "30.0 us in 3 waits, over 45.0 us
    // with the polls between".
    return fmt::format("{:.1f} us in {} waits, over {:.1f} us with the polls between", us(w.waited), w.count,
                       us(line.end - line.at));
  }
  std::string operator()(const SemaphoreStep &s) const {
    // Empty when there were no reads, so the suffix disappears. Checked does not use it, as its
    // own text already gives the count.
    const std::string checks = s.reads ? fmt::format(" ({} {} of it before)", s.reads, s.reads == 1 ? "read" : "reads") : "";
    switch (s.what) {
      case SemaphoreStep::What::Granted:
        return fmt::format("requested, granted after {} polls over {}{}", s.polls, microseconds(line.end - line.at), checks);
      case SemaphoreStep::What::Withdrawn:
        return fmt::format("requested, not granted: withdrawn after {} polls over {} (time-out){}", s.polls,
                           microseconds(line.end - line.at), checks);
      case SemaphoreStep::What::Released: return fmt::format("released after holding it {}{}", microseconds(s.held), checks);
      case SemaphoreStep::What::Checked: return fmt::format("read {} times, neither requested nor owned", s.reads);
    }
    return "";
  }
  std::string operator()(const PowerUnitBusLine &w) const {
    return fmt::format("its firmware uses bus 6 from {} to {}", microseconds(w.window.start), microseconds(w.window.end));
  }
  // The round is the pattern as it first ran, so a wait inside the parentheses shows the first
  // round's time, while the waiting time after them covers all rounds.
  std::string operator()(const PollLoop &p) const {
    std::string round;
    for (const auto &l : p.pattern) round += fmt::format("{}{} {}", round.empty() ? "" : "; ", trafficKindName(l.kind), lineText(l));
    return fmt::format("poll loop: {} rounds of ({}) over {}, {} of it waiting{}", p.count, round,
                       microseconds(line.end - line.at), microseconds(p.waited),
                       p.endedWithCall ? ", until the call returned" : "");
  }
};

// The start_ns and end_ns fields are the recorded times, not shifted by callBegin. callBegin is
// carried only for the lines inside a poll loop, whose offsets then count from the same call start
// as the outer line's.
struct JsonOf {
  const TrafficLine &line;
  model::Nanoseconds callBegin;
  nlohmann::json operator()(const RegisterAccessLine &l) const {
    const auto &a = l.access;
    nlohmann::json j = {{"bus", a.bus},     {"address", a.address}, {"register", a.reg}, {"read", a.read},
                        {"acked", a.acked}, {"start_ns", a.start},  {"end_ns", a.end}};
    // A missing value becomes null, so the key is present either way; "ten_bit" is written only
    // when true, and a reader must take its absence as false.
    j["value"] = a.value ? nlohmann::json(*a.value) : nlohmann::json();
    if (l.tenBit) j["ten_bit"] = true;
    return j;
  }
  nlohmann::json operator()(const AddressOnlyLine &l) const {
    const auto &s = l.segment;
    // Register and value are null rather than absent, which gives this line the same keys as a
    // register access.
    nlohmann::json j = {{"bus", s.bus},   {"address", s.address}, {"register", nullptr}, {"value", nullptr},
                        {"read", s.read}, {"acked", s.acked},     {"start_ns", s.start}, {"end_ns", s.end}};
    if (s.tenBit) j["ten_bit"] = true;
    return j;
  }
  nlohmann::json operator()(const model::SidebandMessage &m) const {
    return {{"port", m.port},       {"register", m.reg}, {"value", m.value},         {"write", m.write},
            {"control", m.control}, {"data", m.data},    {"extension", m.extension}};
  }
  nlohmann::json operator()(const FirmwareRun &r) const {
    return {{"service", r.call.service}, {"subject", r.call.subject}, {"status", r.call.status}, {"count", r.count}};
  }
  nlohmann::json operator()(const model::BusCollision &c) const {
    return {{"bus", c.bus}, {"start_ns", c.start}, {"end_ns", c.end}};
  }
  nlohmann::json operator()(const WaitRun &w) const {
    nlohmann::json j = {{"duration_ns", w.waited}};
    // A reader must take a missing "count" as one wait, whose duration is then the whole story.
    if (w.count > 1) {
      j["count"] = w.count;
      j["span_ns"] = line.end - line.at;
    }
    return j;
  }
  nlohmann::json operator()(const SemaphoreStep &s) const {
    nlohmann::json j = {{"event", semaphoreWhat(s.what)}, {"span_ns", line.end - line.at}, {"reads", s.reads}};
    if (s.what == SemaphoreStep::What::Granted || s.what == SemaphoreStep::What::Withdrawn) j["polls"] = s.polls;
    if (s.what == SemaphoreStep::What::Released) j["held_ns"] = s.held;
    return j;
  }
  nlohmann::json operator()(const PowerUnitBusLine &w) const {
    return {{"bus", 6}, {"start_ns", w.window.start}, {"end_ns", w.window.end}};
  }
  nlohmann::json operator()(const PollLoop &p) const {
    // Made an array from the start, so an empty pattern gives [] and not null.
    nlohmann::json pattern = nlohmann::json::array();
    for (const auto &l : p.pattern) pattern.push_back(lineJson(l, callBegin));
    return {{"poll_loop",
             {{"count", p.count},
              {"span_ns", line.end - line.at},
              {"waited_ns", p.waited},
              {"until_return", p.endedWithCall},
              {"round", pattern}}}};
  }
};

}  // namespace

// These names serve as the JSON "kind", as the prefix inside a poll loop's text and as the words
// parseTrafficKinds accepts, so a renaming changes all three.
const char *trafficKindName(TrafficKind kind) {
  switch (kind) {
    case TrafficKind::I2c: return "i2c";
    case TrafficKind::Sideband: return "sideband";
    case TrafficKind::Firmware: return "firmware";
    case TrafficKind::Wait: return "wait";
    case TrafficKind::Collision: return "collision";
    case TrafficKind::Semaphore: return "semaphore";
    case TrafficKind::PowerUnit: return "power_unit";
  }
  return "?";
}

std::set<TrafficKind> allTrafficKinds() { return {std::begin(kKinds), std::end(kKinds)}; }

std::set<TrafficKind> parseTrafficKinds(const std::string &list) {
  std::set<TrafficKind> kinds;
  std::size_t from = 0;
  // With "i2c,wait" the pieces start at 0 and 4; the second finds no comma, ends at 8, and `from`
  // becomes 9, which stops the loop. The `<=` also lets an empty piece through to the lookup, so
  // an empty list or a trailing comma throws. Names must match exactly, without spaces; duplicates
  // merge in the set.
  while (from <= list.size()) {
    const std::size_t comma = std::min(list.find(',', from), list.size());
    const std::string name = list.substr(from, comma - from);
    const auto *kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                    [&](TrafficKind k) { return name == trafficKindName(k); });
    if (kind == std::end(kKinds))
      throw std::invalid_argument(fmt::format(
          "\"{}\" is not a kind of traffic (i2c, sideband, firmware, wait, collision, semaphore, power_unit)", name));
    kinds.insert(*kind);
    from = comma + 1;
  }
  return kinds;
}

std::uint64_t lineKey(const TrafficLine &line) {
  KeyHash h;
  // The variant index keeps details of different types apart even when their numbers agree, such
  // as a register access and an address-only segment of the same I2c kind.
  h.add(static_cast<std::uint64_t>(line.kind)).add(line.detail.index());
  std::visit(KeyOf{h}, line.detail);
  return h.value();
}

std::string lineText(const TrafficLine &line) { return std::visit(TextOf{line}, line.detail); }

nlohmann::json lineJson(const TrafficLine &line, model::Nanoseconds callBegin) {
  // The visitor must return an object, since the two common fields are added to it by key.
  nlohmann::json j = std::visit(JsonOf{line, callBegin}, line.detail);
  j["kind"] = trafficKindName(line.kind);
  j["offset_ns"] = line.at - callBegin;
  return j;
}

std::string registerAccessText(const model::RegisterAccess &a, bool tenBit) {
  // "--" stands in for a value that is not there and keeps the two-character width.
  const std::string value = a.value ? fmt::format("{:02X}", *a.value) : "--";
  return fmt::format("bus {} {} {} {:02X} {} {} {}", a.bus, deviceAddress(a.address, tenBit), a.read ? "r" : "w",
                     a.reg, a.read ? "->" : ":=", value, a.acked ? "ACK" : "NACK");
}

std::string addressOnlyText(const model::I2cTransaction &s) {
  return fmt::format("bus {} {} {} (address only) {}", s.bus, deviceAddress(s.address, s.tenBit), s.read ? "r" : "w",
                     s.acked ? "ACK" : "NACK");
}

// Three decimals keep every nanosecond: 12345 gives "12.345 us".
std::string microseconds(model::Nanoseconds ns) { return fmt::format("{:.3f} us", us(ns)); }

}  // namespace platsim
