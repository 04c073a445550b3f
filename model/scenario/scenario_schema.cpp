/*
 * Builds one JSON Schema document for a scenario file. It takes the fixed shapes, and generates
 * from the device registry and the PMIC slot catalogue the parts that depend on them. Those parts
 * are objects whose permitted members hang on a selector such as "kind" or "op". scenarioSchema
 * puts them in place of the two loose array members that the shapes leave open.
 */
#include "model/scenario/scenario_schema.h"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "model/devices/machine.h"
#include "model/scenario/scenario_devices.h"
#include "model/scenario/scenario_pmic_calls.h"
#include "model/scenario/scenario_shape.h"

namespace model {

namespace {

using nlohmann::json;

// One object per choice of a selector member (a device's kind, a call's
// operation): {"if": selector is X, "then": X's members and no others}.
json selectedBy(const std::string &selector, const std::vector<std::pair<std::string, json>> &choices) {
  // Builds one if/then case per choice. The "required" inside "if" matters: "properties" ignores
  // absent members, so without it an object lacking the selector would satisfy every condition and
  // be held to all the cases at once.
  std::vector<std::string> names;
  json cases = json::array();
  for (const auto &[name, then] : choices) {
    names.push_back(name);
    cases.push_back({{"if", {{"properties", {{selector, {{"const", name}}}}}, {"required", {selector}}}}, {"then", then}});
  }
  // The enum rejects an unknown selector value, which would match no case and so pass "allOf"
  // unchecked.
  return {{"type", "object"},
          {"required", {selector}},
          {"properties", {{selector, schema::oneOf(names)}}},
          {"allOf", cases}};
}

// Adds the description to a copy, leaving the registry's schema as it is.
Member described(const DeviceFieldInfo &f) {
  json s = f.schema;
  s["description"] = f.meaning;
  return {f.name, s};
}

// A device of machine.devices: its kind, where it sits and its fields.
json deviceEntry() {
  std::vector<std::pair<std::string, json>> kinds;
  for (const auto &kind : deviceKinds()) {
    // The selector must be listed again in each case, since objectSchema closes the object to
    // unlisted members. Plain text is enough, as the "if" has already pinned its value.
    Shape members = {{"kind", schema::text()}};
    for (const auto &f : kind.fields) members.push_back(described(f));
    json then = objectSchema(members);
    then["description"] = kind.meaning;
    kinds.emplace_back(kind.name, then);
  }
  return selectedBy("kind", kinds);
}

// A step {"device": kind, ["bus", "address",] field: value, ...}.
json deviceStep() {
  std::vector<std::pair<std::string, json>> kinds;
  for (const auto &kind : deviceKinds()) {
    Shape members = {{"device", schema::text()},
                     {"bus", schema::integer(kI2cBusCount - 1)},
                     {"address", schema::integer(0xFF)},
                     {"label", schema::text()}};
    // Placement fields are left out: a step changes a device that is already attached, and "bus"
    // and "address" above say which one.
    for (const auto &f : kind.fields)
      if (!f.placement) members.push_back(described(f));
    kinds.emplace_back(kind.name, objectSchema(members));
  }
  return selectedBy("device", kinds);
}

json parameterSchema(const PmicParameter &p) {
  if (p.kind == PmicParameterKind::Table) {
    json record = objectSchema(shapes::registerSetting());
    // A record may leave out the other members; the schema insists on the register alone.
    record["required"] = {"register"};
    return schema::array(record);
  }
  return schema::integer(p.max);
}

// {"op": name, parameter: value, ..., "label": text}, or the bare name of an
// operation that takes no input.
json pmicCall() {
  std::vector<std::string> bare;
  std::vector<std::pair<std::string, json>> slots;
  for (const auto &slot : pmicSlots()) {
    Shape members = {{"op", schema::text()}, {"label", schema::text()}};
    // This is an array with one element, which the loop extends.
    json required = {"op"};
    for (const auto &p : slot.parameters) {
      if (p.kind == PmicParameterKind::Count) continue;  // the table's length
      members.push_back({p.name, parameterSchema(p)});
      if (p.kind != PmicParameterKind::Out) required.push_back(p.name);
    }
    // With nothing but "op" required, the bare name is a complete call. Out-parameters don't
    // count: a slot with one Out parameter may be written bare, but one with a Value parameter has
    // two required names and may not.
    if (required.size() == 1) bare.push_back(slot.name);
    json then = objectSchema(members);
    then["required"] = required;
    slots.emplace_back(slot.name, then);
  }
  return {{"anyOf", {schema::oneOf(bare), selectedBy("op", slots)}}};
}

// Requiring the form's own member keeps an object with just a label from passing as a step.
json step(const char *form, const json &value) {
  json s = objectSchema({{form, value}, {"label", schema::text()}});
  s["required"] = {form};
  return s;
}

json pmicCallsEntry() {
  return {{"anyOf",
           {pmicCall(), deviceStep(), step("power_unit", objectSchema(shapes::powerUnit())),
            step("i2c", schema::mapOf(fmt::format("^[0-{}]$", kI2cBusCount - 1).c_str(), objectSchema(shapes::controller()))),
            step("platform", objectSchema(shapes::platformChange())),
            step("protocols", objectSchema(shapes::protocolsChange())), step("wait_ns", schema::integer(1'000'000'000'000))}}};
}

// A shape with some members' schemas replaced.
Shape with(Shape shape, const std::vector<Member> &replaced) {
  // Works on a copy, so the shared static shape stays unchanged. Each replaced name must exist in
  // the shape, because the search result is used directly.
  for (const auto &r : replaced)
    std::find_if(shape.begin(), shape.end(), [&](const Member &m) { return m.name == r.name; })->schema = r.schema;
  return shape;
}

}  // namespace

json scenarioSchema() {
  const json machine = objectSchema(with(shapes::machine(), {{"devices", schema::array(deviceEntry())}}));
  json document = objectSchema(with(shapes::root(), {{"machine", machine}, {"pmic_calls", schema::array(pmicCallsEntry())}}));
  // The if/then cases of selectedBy need draft-07, the first draft that has those keywords.
  document["$schema"] = "http://json-schema.org/draft-07/schema#";
  document["title"] = "platsim scenario";
  document["description"] =
      "What differs from the embedded default platform, and the PMIC calls and steps after the boot. Integers are "
      "numbers or strings such as \"0x1F\"; the loader checks their ranges.";
  return document;
}

}  // namespace model
