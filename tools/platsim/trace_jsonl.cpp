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
  return "?";
}

struct RecordJson {
  nlohmann::json &j;
  void operator()(const model::PrimitiveAccess &a) const {
    j["type"] = "access";
    j["kind"] = accessKind(a.kind);
    j["width"] = a.width;
    j["address"] = a.address;
    j["value"] = a.value;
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

void writeTraceLines(model::Platform &platform, const Session &session, std::ostream &out) {
  const auto &records = platform.trace().records();
  // Records between operations (the idle after a call lets nothing happen) carry no "op".
  std::size_t op = 0, step = 0;
  // The steps, in their place among the records: {"t", "type": "step", "text", "label"}.
  auto stepsUpTo = [&](std::size_t record) {
    for (; step < session.steps.size() && session.steps[step].firstRecord <= record; step++) {
      nlohmann::json j = {{"t", session.steps[step].at}, {"type", "step"}, {"text", session.steps[step].step->text}};
      if (!session.steps[step].step->label.empty()) j["label"] = session.steps[step].step->label;
      out << j.dump() << "\n";
    }
  };
  for (std::size_t i = 0; i < records.size(); i++) {
    stepsUpTo(i);
    while (op < session.operations.size() && i >= session.operations[op].endRecord) op++;
    nlohmann::json j = traceRecordJson(records[i]);
    if (op < session.operations.size() && i >= session.operations[op].firstRecord) {
      j["op"] = op;
      j["op_name"] = session.operations[op].name;
      if (const auto *request = session.operations[op].request; request && !request->label.empty())
        j["op_label"] = request->label;
    }
    out << j.dump() << "\n";
  }
  stepsUpTo(records.size());
}

}  // namespace platsim
