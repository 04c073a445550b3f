/*
 * Writes the trace as one JSON object per line. Accesses and sideband messages go through a format
 * string into a reused buffer, while other records are built as a JSON object and dumped. Both
 * paths must give the same key order, which is alphabetical because the JSON library sorts object
 * keys. An operation's tag is turned into text once, when it is made, and that text is pasted into
 * each directly formatted line.
 */
#include "tools/platsim/trace_jsonl.h"

namespace platsim {

namespace {

const char *accessKind(model::AccessKind kind) {
  switch (kind) {
    case model::AccessKind::MmioRead: return "mmio_read";
    case model::AccessKind::MmioWrite: return "mmio_write";
    case model::AccessKind::PortIn: return "port_in";
    case model::AccessKind::PortOut: return "port_out";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

// Visitor with one overload per event type, so an event type without one fails to compile. It
// fills the caller's object through the reference.
struct RecordJson {
  nlohmann::json &j;
  void operator()(const model::PrimitiveAccess &a) const {
    j["type"] = "access";
    j["kind"] = accessKind(a.kind);
    j["width"] = a.width;
    j["address"] = a.address;
    j["value"] = a.value;
    // Flags such as this one are written only when set; a reader must take a missing key as false.
    if (a.unmapped) j["unmapped"] = true;
  }
  void operator()(const model::SidebandMessage &m) const {
    j["type"] = "sideband";
    j["port"] = m.port;
    j["register"] = m.reg;
    j["value"] = m.value;
    j["write"] = m.write;
    j["control"] = m.control;
    j["data"] = m.data;
    j["extension"] = m.extension;
  }
  void operator()(const model::I2cTransaction &s) const {
    j["type"] = "i2c";
    j["bus"] = s.bus;
    j["address"] = s.address;
    j["read"] = s.read;
    j["bytes"] = s.bytes;
    j["acked"] = s.acked;
    j["start"] = s.start;
    j["end"] = s.end;
    if (s.tenBit) j["ten_bit"] = true;
  }
  void operator()(const model::BusCollision &c) const {
    j["type"] = "collision";
    j["bus"] = c.bus;
    j["start"] = c.start;
    j["end"] = c.end;
  }
  void operator()(const model::ResetRequest &r) const {
    j["type"] = "reset";
    j["value"] = r.value;
  }
  void operator()(const model::FirmwareCall &c) const {
    j["type"] = "firmware";
    j["service"] = c.service;
    j["subject"] = c.subject;
    j["size"] = c.size;
    j["status"] = c.status;
  }
};

}  // namespace

nlohmann::json traceRecordJson(const model::TraceRecord &record) {
  nlohmann::json j;
  j["t"] = record.time;
  std::visit(RecordJson{j}, record.event);
  return j;
}

namespace {

void tag(nlohmann::json &j, const std::optional<OperationTag> &op) {
  if (!op) return;  // records between operations (a step's wait) carry no "op"
  j["op"] = op->index;
  j["op_name"] = op->name;
  if (!op->label.empty()) j["op_label"] = op->label;
}

}  // namespace

OperationTag::OperationTag(std::size_t i, std::string n, std::string l)
    : index(i), name(std::move(n)), label(std::move(l)) {
  // Built from the members, since the parameters have been moved from by now.
  nlohmann::json j = {{"op", index}, {"op_name", name}};
  if (!label.empty()) j["op_label"] = label;
  const std::string object = j.dump();
  // Strips the outer braces so the text can be set inside another object: index 3 and name "x"
  // leave "op":3,"op_name":"x". The dump has already escaped quotes in the name and label.
  fields = object.substr(1, object.size() - 2);
}

// The records of nearly every line, accesses and sideband messages, are
// formatted directly, in the key order and number format of the JSON dump
// that writes the others.
void TraceLineWriter::record(const model::TraceRecord &record, const std::optional<OperationTag> &op) {
  // In both formats the tag sits where its keys sort: after "kind" or "extension" and before "t"
  // or "port". Without an operation the comma goes as well, or the line would not be valid JSON.
  const std::string_view tagged = op ? std::string_view(op->fields) : std::string_view();
  const char *comma = op ? "," : "";
  // Clearing the buffer between records lets its storage be used again.
  line_.clear();
  auto out = std::back_inserter(line_);
  if (const auto *a = std::get_if<model::PrimitiveAccess>(&record.event)) {
    // Doubled braces print as single ones. Nothing here needs escaping, as the kinds are fixed
    // words and the tag is escaped already. A new key must go in at its sorted place and also into
    // RecordJson.
    fmt::format_to(out, R"({{"address":{},"kind":"{}"{}{},"t":{},"type":"access",{}"value":{},"width":{}}})" "\n",
                   a->address, accessKind(a->kind), comma, tagged, record.time, a->unmapped ? R"("unmapped":true,)" : "",
                   a->value, a->width);
  } else if (const auto *m = std::get_if<model::SidebandMessage>(&record.event)) {
    fmt::format_to(out,
                   R"({{"control":{},"data":{},"extension":{}{}{},"port":{},"register":{},"t":{},"type":"sideband","value":{},"write":{}}})" "\n",
                   m->control, m->data, m->extension, comma, tagged, m->port, m->reg, record.time, m->value, m->write);
  } else {
    nlohmann::json j = traceRecordJson(record);
    tag(j, op);
    fmt::format_to(out, "{}\n", j.dump());
  }
  out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
}

void TraceLineWriter::step(model::Nanoseconds at, const std::string &text, const std::string &label) {
  // A list made up of pairs that start with a string becomes a JSON object, not an array.
  nlohmann::json j = {{"t", at}, {"type", "step"}, {"text", text}};
  if (!label.empty()) j["label"] = label;
  out_ << j.dump() << "\n";
}

void TraceLineWriter::semaphore(model::Nanoseconds at, const char *event, const std::optional<OperationTag> &op) {
  nlohmann::json j = {{"t", at}, {"type", "semaphore"}, {"event", event}};
  tag(j, op);
  out_ << j.dump() << "\n";
}

// The line's "t" is the window's start, not the moment of writing, and it carries no operation
// tag.
void TraceLineWriter::powerUnitBus(unsigned bus, const model::BusWindow &window) {
  out_ << nlohmann::json({{"t", window.start}, {"type", "power_unit_bus"}, {"bus", bus}, {"start", window.start}, {"end", window.end}})
              .dump()
       << "\n";
}

}  // namespace platsim
