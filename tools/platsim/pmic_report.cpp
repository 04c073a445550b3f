#include "tools/platsim/pmic_report.h"

#include <algorithm>

#include <fmt/format.h>

#include "model/core/register_traffic.h"
#include "tools/platsim/boot_report.h"

namespace platsim {

namespace {

template <typename Event>
std::vector<Event> eventsOf(model::Platform &platform, const Operation &op) {
  std::vector<Event> out;
  for (const auto &r : recordsOf(platform, op))
    if (const auto *e = std::get_if<Event>(&r.event)) out.push_back(*e);
  return out;
}

std::string microseconds(model::Nanoseconds ns) { return fmt::format("{:.3f} us", static_cast<double>(ns) / 1e3); }

std::string formatResult(const model::PmicSlot &slot, std::uint64_t value) {
  switch (slot.result) {
    case model::PmicResultKind::Status: return formatStatus(value);
    case model::PmicResultKind::Boolean: return value == 0 ? "FALSE" : fmt::format("TRUE ({:#x})", value);
    case model::PmicResultKind::Value: return fmt::format("{:#0{}x} ({})", value, 2 + slot.resultBits / 4, value);
    case model::PmicResultKind::None: break;
  }
  return "";
}

// "bus 6 6E w 2B := 1E ACK", "bus 6 6E r 00 -> 2B ACK"
std::string formatAccess(const model::RegisterAccess &a) {
  const std::string value = a.value ? fmt::format("{:02X}", *a.value) : "--";
  return fmt::format("bus {} {:02X} {} {:02X} {} {} {}", a.bus, a.address, a.read ? "r" : "w", a.reg,
                     a.read ? "->" : ":=", value, a.acked ? "ACK" : "NACK");
}

// The register accesses, and in their place in time the segments that carry
// no register byte (a device that did not acknowledge its address).
std::vector<std::string> i2cLines(const std::vector<model::I2cTransaction> &segments) {
  std::vector<std::pair<model::Nanoseconds, std::string>> lines;
  for (const auto &a : model::decodeRegisterAccesses(segments)) lines.emplace_back(a.start, formatAccess(a));
  for (const auto &s : segments)
    if (s.bytes.empty())
      lines.emplace_back(s.start, fmt::format("bus {} {:02X} {} (address only) {}", s.bus, s.address, s.read ? "r" : "w",
                                              s.acked ? "ACK" : "NACK"));
  std::stable_sort(lines.begin(), lines.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
  std::vector<std::string> out;
  for (auto &[_, text] : lines) out.push_back(std::move(text));
  return out;
}

std::string notAvailableReason(const Session &session) {
  return session.pmicType ? "not available (empty slot), not called"
                          : "not available (no PMIC operations table: mPmicOps is NULL), not called";
}

}  // namespace

std::string pmicCallsText(model::Platform &platform, const Session &session) {
  if (session.operations.size() <= 1) return "";
  std::string out = session.pmicType ? fmt::format("\nPMIC calls through mPmicOps (variant {}):\n", *session.pmicType)
                                     : "\nPMIC calls (mPmicOps is NULL):\n";
  for (std::size_t i = 1; i < session.operations.size(); i++) {
    const Operation &op = session.operations[i];
    const model::PmicSlot &slot = *op.request->slot;
    std::string args;
    for (std::size_t p = 0; p < slot.parameters.size(); p++) {
      const auto &param = slot.parameters[p];
      if (param.kind == model::PmicParameterKind::Value)
        args += fmt::format("{}{}={:#x}", args.empty() ? "" : ", ", param.name, op.request->values[p]);
      if (param.kind == model::PmicParameterKind::Table)
        args += fmt::format("{}{} records", args.empty() ? "" : ", ", op.request->table.size());
    }
    out += fmt::format("\n[{}] {}({}) slot {}", i, slot.name, args, slot.number);
    if (!op.available) {
      out += ": " + notAvailableReason(session) + "\n";
      continue;
    }
    out += op.outcome.result ? " -> " + formatResult(slot, *op.outcome.result) : " -> (VOID)";
    for (const auto &[name, value] : op.outcome.outs) out += fmt::format(", *{} = {:#x}", name, value);
    out += fmt::format(", {}\n", microseconds(op.end - op.begin));
    for (const auto &line : i2cLines(eventsOf<model::I2cTransaction>(platform, op))) out += "    i2c       " + line + "\n";
    for (const auto &m : eventsOf<model::SidebandMessage>(platform, op))
      out += fmt::format("    sideband  port {} {} {:#05x} {} {:#010x}\n", m.port, m.write ? "w" : "r", m.reg,
                         m.write ? ":=" : "->", m.value);
    // Runs of the same call (a lookup per transaction) are shown once with their count.
    const auto firmwareCalls = eventsOf<model::FirmwareCall>(platform, op);
    for (std::size_t c = 0; c < firmwareCalls.size();) {
      const auto &call = firmwareCalls[c];
      std::size_t n = 1;
      while (c + n < firmwareCalls.size() && firmwareCalls[c + n].service == call.service &&
             firmwareCalls[c + n].subject == call.subject && firmwareCalls[c + n].status == call.status)
        n++;
      out += fmt::format("    firmware  {} {} -> {}{}\n", call.service, call.subject, formatStatus(call.status),
                         n > 1 ? fmt::format(" (x{})", n) : "");
      c += n;
    }
    for (const auto &c : eventsOf<model::BusCollision>(platform, op))
      out += fmt::format("    COLLISION bus {}: the transaction from {} to {} ran while the power unit used the bus\n", c.bus,
                         microseconds(c.start), microseconds(c.end));
  }
  return out;
}

nlohmann::json pmicCallsJson(model::Platform &platform, const Session &session) {
  nlohmann::json calls = nlohmann::json::array();
  for (std::size_t i = 1; i < session.operations.size(); i++) {
    const Operation &op = session.operations[i];
    const model::PmicSlot &slot = *op.request->slot;
    nlohmann::json call = {{"op", slot.name}, {"slot", slot.number}, {"available", op.available}};
    nlohmann::json args = nlohmann::json::object();
    for (std::size_t p = 0; p < slot.parameters.size(); p++)
      if (slot.parameters[p].kind == model::PmicParameterKind::Value) args[slot.parameters[p].name] = op.request->values[p];
    call["arguments"] = args;
    if (op.available) {
      if (op.outcome.result) {
        call["result"] = *op.outcome.result;
        call["result_text"] = formatResult(slot, *op.outcome.result);
      }
      nlohmann::json outs = nlohmann::json::object();
      for (const auto &[name, value] : op.outcome.outs) outs[name] = value;
      call["outs"] = outs;
    }
    call["begin_ns"] = op.begin;
    call["duration_ns"] = op.end - op.begin;
    call["i2c"] = nlohmann::json::array();
    for (const auto &a : model::decodeRegisterAccesses(eventsOf<model::I2cTransaction>(platform, op))) {
      nlohmann::json access = {{"bus", a.bus},     {"address", a.address}, {"register", a.reg}, {"read", a.read},
                               {"acked", a.acked}, {"start_ns", a.start},  {"end_ns", a.end}};
      access["value"] = a.value ? nlohmann::json(*a.value) : nlohmann::json();
      call["i2c"].push_back(access);
    }
    for (const auto &seg : eventsOf<model::I2cTransaction>(platform, op))
      if (seg.bytes.empty())
        call["i2c"].push_back({{"bus", seg.bus}, {"address", seg.address}, {"register", nullptr}, {"value", nullptr},
                               {"read", seg.read}, {"acked", seg.acked}, {"start_ns", seg.start}, {"end_ns", seg.end}});
    std::stable_sort(call["i2c"].begin(), call["i2c"].end(),
                     [](const nlohmann::json &x, const nlohmann::json &y) { return x["start_ns"] < y["start_ns"]; });
    call["sideband"] = nlohmann::json::array();
    for (const auto &m : eventsOf<model::SidebandMessage>(platform, op))
      call["sideband"].push_back({{"port", m.port}, {"register", m.reg}, {"value", m.value}, {"write", m.write}});
    call["firmware_calls"] = nlohmann::json::array();
    for (const auto &c : eventsOf<model::FirmwareCall>(platform, op))
      call["firmware_calls"].push_back({{"service", c.service}, {"subject", c.subject}, {"status", c.status}});
    call["collisions"] = eventsOf<model::BusCollision>(platform, op).size();
    calls.push_back(call);
  }
  return calls;
}

std::string budgetText(const std::vector<TimeSplit> &lines) {
  std::string out = "\nTime budget (virtual, from call to return):\n";
  out += fmt::format("  {:<24} {:>14} {:>14} {:>14} {:>14}\n", "operation", "total", "waits", "wire", "polling");
  auto line = [](const TimeSplit &l) {
    return fmt::format("  {:<24} {:>14} {:>14} {:>14} {:>14}\n", l.name, microseconds(l.total), microseconds(l.waits),
                       microseconds(l.wire), microseconds(l.polling));
  };
  for (const auto &l : lines) out += line(l);
  out += line(budgetTotal(lines));
  return out;
}

nlohmann::json budgetJson(const std::vector<TimeSplit> &lines) {
  auto split = [](const TimeSplit &l) {
    return nlohmann::json{{"name", l.name},   {"total_ns", l.total},     {"waits_ns", l.waits},
                          {"wire_ns", l.wire}, {"polling_ns", l.polling}};
  };
  nlohmann::json doc = {{"operations", nlohmann::json::array()}};
  for (const auto &l : lines) doc["operations"].push_back(split(l));
  doc["total"] = split(budgetTotal(lines));
  return doc;
}

}  // namespace platsim
