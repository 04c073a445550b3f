/*
 * Renders a session's PMIC calls, the steps between them and the time split of its operations, as
 * text and as JSON. Operation 0 is the boot and has no request, so the call lists start at index
 * 1, while the time budget starts at 0. Steps are tied to calls by nextOperation, the index of the
 * operation they precede. The session is only read, and its times are in nanoseconds, which the
 * text passes through microseconds() and the JSON gives as they are.
 */
#include "tools/platsim/pmic_report.h"

#include <fmt/format.h>

#include "tools/platsim/boot_report.h"

namespace platsim {

namespace {

std::string formatResult(const model::PmicSlot &slot, std::uint64_t value) {
  switch (slot.result) {
    case model::PmicResultKind::Status: return formatStatus(value);
    // Any nonzero value counts as TRUE, and the raw value stays visible: 2 shows as "TRUE (0x2)".
    case model::PmicResultKind::Boolean: return value == 0 ? "FALSE" : fmt::format("TRUE ({:#x})", value);
    // The field width includes the 0x prefix. With resultBits 16 it is 2 + 16 / 4 = 6, so 5 prints
    // as "0x0005 (5)".
    case model::PmicResultKind::Value: return fmt::format("{:#0{}x} ({})", value, 2 + slot.resultBits / 4, value);
    case model::PmicResultKind::None: break;
  }
  return "";
}

std::string notAvailableReason(const Session &session) {
  return session.pmicType ? "not available (empty slot), not called"
                          : "not available (no PMIC operations table: mPmicOps is NULL), not called";
}

// The kind column of the text is nine characters wide.
const char *columnOf(TrafficKind kind) {
  // Both names fill the nine characters exactly; a longer one would push the rest of its line to
  // the right.
  if (kind == TrafficKind::Collision) return "COLLISION";
  if (kind == TrafficKind::PowerUnit) return "powerunit";
  return trafficKindName(kind);
}

std::string quotedLabel(const std::string &label) { return label.empty() ? "" : fmt::format(" \"{}\"", label); }

}  // namespace

// Needs an operation with a request, so it must not be given the boot. The request's values run
// parallel to the slot's parameters, and one index serves both. A Count parameter matches none of
// the tests and is left out, as the table's entry already gives the number of records.
std::string callSignature(const Operation &op) {
  const model::PmicSlot &slot = *op.request->slot;
  std::string args;
  for (std::size_t p = 0; p < slot.parameters.size(); p++) {
    const auto &param = slot.parameters[p];
    // Taken from the text so far and not from the index, so a parameter that was left out leaves
    // no stray comma.
    const std::string sep = args.empty() ? "" : ", ";
    if (param.kind == model::PmicParameterKind::Value)
      args += fmt::format("{}{}={:#x}", sep, param.name, op.request->values[p]);
    if (param.kind == model::PmicParameterKind::Out)  // the caller's variable, before the call
      args += fmt::format("{}*{}={:#x}", sep, param.name, op.request->values[p]);
    if (param.kind == model::PmicParameterKind::Table)
      args += fmt::format("{}{} records", sep, op.request->table.size());
  }
  return fmt::format("{}({})", slot.name, args);
}

std::string callOutcome(const Session &session, const Operation &op) {
  if (!op.available) return notAvailableReason(session);
  // An outcome without a result is a VOID call; a result of 0 is still a result and is printed.
  std::string out = op.outcome.result ? "-> " + formatResult(*op.request->slot, *op.outcome.result) : "-> (VOID)";
  for (const auto &[name, value] : op.outcome.outs) out += fmt::format(", *{} = {:#x}", name, value);
  return out;
}

std::string stepText(const StepRun &step) { return step.step->text + quotedLabel(step.step->label); }

std::string pmicCallsText(const Session &session, const std::set<TrafficKind> &shown) {
  // A size of 1 is the boot alone. Steps without any call still get a section.
  if (session.operations.size() <= 1 && session.steps.empty()) return "";
  std::string out = session.pmicType ? fmt::format("\nPMIC calls through mPmicOps (variant {}):\n", *session.pmicType)
                                     : "\nPMIC calls (mPmicOps is NULL):\n";
  std::size_t nextStep = 0;
  // Prints the steps due before the given operation. nextStep only moves forward, so no step is
  // printed twice; this relies on the steps being ordered by nextOperation. With steps at 1, 3 and
  // 3, call 1 is preceded by the first, call 2 by none and call 3 by the other two.
  auto stepsBefore = [&](std::size_t operation) {
    for (; nextStep < session.steps.size() && session.steps[nextStep].nextOperation <= operation; nextStep++)
      out += fmt::format("\n-- at {}: {}\n", microseconds(session.steps[nextStep].at), stepText(session.steps[nextStep]));
  };
  for (std::size_t i = 1; i < session.operations.size(); i++) {
    stepsBefore(i);
    const Operation &op = session.operations[i];
    out += fmt::format("\n[{}] {} slot {}{}", i, callSignature(op), op.request->slot->number, quotedLabel(op.request->label));
    if (!op.available) {
      out += ": " + callOutcome(session, op) + "\n";
      continue;
    }
    out += fmt::format(" {}, {}{}\n", callOutcome(session, op), microseconds(op.end - op.begin), failuresNote(op));
    // Offsets count from the call's own begin: a line at 7000 ns in a call begun at 5000 ns stands
    // at +2000 ns.
    for (const auto &line : op.traffic)
      if (shown.contains(line.kind))
        out += fmt::format("    +{:>14}  {:<9} {}\n", microseconds(line.at - op.begin),
                           columnOf(line.kind), lineText(line));
  }
  // One past the last index lets out the steps that no call followed.
  stepsBefore(session.operations.size());
  // deviceReached is optional, and an unset one does not compare equal to false, so the note
  // appears only where false was recorded.
  for (const auto &step : session.steps)
    if (step.deviceReached == false)
      out += fmt::format("\nNote: no call after the step at {} ({}) addressed the device it changed.\n",
                         microseconds(step.at), stepText(step));
  return out;
}

std::string failuresNote(const Operation &op) {
  return op.failures.any() ? "; underneath: " + failuresText(op.failures) : "";
}

nlohmann::json pmicCallsJson(const Session &session) {
  nlohmann::json calls = nlohmann::json::array();
  for (std::size_t i = 1; i < session.operations.size(); i++) {
    const Operation &op = session.operations[i];
    const model::PmicSlot &slot = *op.request->slot;
    nlohmann::json call = {{"op", slot.name}, {"slot", slot.number}, {"available", op.available}};
    if (!op.request->label.empty()) call["label"] = op.request->label;
    nlohmann::json args = nlohmann::json::object();
    // Table and Count parameters are not listed under arguments.
    for (std::size_t p = 0; p < slot.parameters.size(); p++)
      if (slot.parameters[p].kind == model::PmicParameterKind::Value ||
          slot.parameters[p].kind == model::PmicParameterKind::Out)
        args[slot.parameters[p].name] = op.request->values[p];
    call["arguments"] = args;
    // A call that was not available has no result, result_text or outs key, so a reader has to
    // look at available first. A VOID call has outs, possibly empty, but no result.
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
    call["traffic"] = nlohmann::json::array();
    // The kinds also one by one, as they were before the chronological list.
    call["i2c"] = nlohmann::json::array();
    call["sideband"] = nlohmann::json::array();
    call["firmware_calls"] = nlohmann::json::array();
    std::size_t collisions = 0;
    for (const auto &line : op.traffic) {
      nlohmann::json entry = lineJson(line, op.begin);
      // push_back copies the entry, so the chronological list keeps kind and offset_ns; the erases
      // below affect only the lists by kind.
      call["traffic"].push_back(entry);
      entry.erase("kind");
      entry.erase("offset_ns");
      switch (line.kind) {
        case TrafficKind::I2c: call["i2c"].push_back(entry); break;
        case TrafficKind::Sideband: call["sideband"].push_back(entry); break;
        case TrafficKind::Firmware: call["firmware_calls"].push_back(entry); break;
        // Collisions are only counted here; their details are in the traffic list.
        case TrafficKind::Collision: collisions++; break;
        // These kinds have no list of their own and appear in the traffic list only.
        case TrafficKind::Wait:
        case TrafficKind::Semaphore:
        case TrafficKind::PowerUnit: break;
      }
    }
    call["collisions"] = collisions;
    call["failures"] = failuresJson(op.failures);
    calls.push_back(call);
  }
  return calls;
}

nlohmann::json stepsJson(const Session &session) {
  nlohmann::json steps = nlohmann::json::array();
  for (const auto &s : session.steps) {
    // before_call counts operations with the boot as 0, whereas the array from pmicCallsJson
    // begins with operation 1. A before_call of 2 therefore means element 1 of that array.
    nlohmann::json j = {{"at_ns", s.at}, {"text", s.step->text}, {"before_call", s.nextOperation}};
    // The keys from here on are optional: a zero wait, an empty label or an unset deviceReached
    // leaves its key out.
    if (s.step->wait) j["wait_ns"] = s.step->wait;
    if (!s.step->label.empty()) j["label"] = s.step->label;
    if (s.deviceReached) j["device_reached"] = *s.deviceReached;
    steps.push_back(j);
  }
  return steps;
}

std::vector<TimeSplit> timeBudget(const Session &session) {
  std::vector<TimeSplit> lines;
  // Starts at operation 0, so the boot gets a line too if it is marked available.
  for (const auto &op : session.operations)
    if (op.available) lines.push_back(op.budget);  // a call never made took no time
  return lines;
}

std::string budgetText(const std::vector<TimeSplit> &lines) {
  const TimeSplit total = budgetTotal(lines);
  if (total.total == 0) return "";
  std::string out = "\nTime budget (virtual, from call to return):\n";
  out += fmt::format("  {:<24} {:>14} {:>14} {:>14} {:>14} {:>14}\n", "operation", "total", "waits", "wire", "semaphore",
                     "polling");
  // The widths repeat those of the heading above; change both together or the columns no longer
  // line up.
  auto line = [](const TimeSplit &l) {
    return fmt::format("  {:<24} {:>14} {:>14} {:>14} {:>14} {:>14}\n", l.name, microseconds(l.total),
                       microseconds(l.waits), microseconds(l.wire), microseconds(l.semaphore), microseconds(l.polling));
  };
  for (const auto &l : lines) out += line(l);
  out += line(total);
  return out;
}

nlohmann::json budgetJson(const std::vector<TimeSplit> &lines) {
  auto split = [](const TimeSplit &l) {
    return nlohmann::json{{"name", l.name},           {"total_ns", l.total},    {"waits_ns", l.waits},
                          {"wire_ns", l.wire},         {"semaphore_ns", l.semaphore}, {"polling_ns", l.polling}};
  };
  // The nested braces make an object with one key, so operations is there as an empty array even
  // without lines. Unlike the text, the document is also produced when the total is 0.
  nlohmann::json doc = {{"operations", nlohmann::json::array()}};
  for (const auto &l : lines) doc["operations"].push_back(split(l));
  doc["total"] = split(budgetTotal(lines));
  return doc;
}

}  // namespace platsim
