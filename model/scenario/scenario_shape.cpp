/*
 * Holds the member tables of the scenario's objects and the small builders that their value
 * schemas are made of. Each table is a static built on first use, and a table that nests another
 * calls its function, which builds the inner one first. The same table serves two readers: namesOf
 * extracts the names for checking a document, and objectSchema turns the whole table into a closed
 * JSON Schema object. Member names therefore need changing in one place, but a range written here
 * is a hint to an editor, and the loader applies its own.
 */
#include "model/scenario/scenario_shape.h"

#include <fmt/format.h>

#include "model/devices/machine.h"
#include "model/devices/pm_timer.h"
#include "model/scenario/scenario_field.h"

namespace model {

using nlohmann::json;

// Gives the names of this level alone, in table order; nested objects are checked against their
// own shapes.
std::vector<std::string> namesOf(const Shape &shape) {
  std::vector<std::string> names;
  for (const auto &m : shape) names.push_back(m.name);
  return names;
}

// Marks nothing as required, so members are optional unless the caller adds "required". Starting
// from an empty object makes an empty shape yield {} for "properties", where a default value would
// yield null.
json objectSchema(const Shape &shape) {
  json properties = json::object();
  for (const auto &m : shape) properties[m.name] = m.schema;
  return {{"type", "object"}, {"properties", properties}, {"additionalProperties", false}};
}

namespace schema {

// The maximum binds the number form only. With a max of 0xFF the number 256 is refused, while the
// string "0x100" matches the pattern and is left to the loader.
json integer(std::uint64_t max) {
  return {{"anyOf",
           {{{"type", "integer"}, {"minimum", 0}, {"maximum", max}},
            {{"type", "string"}, {"pattern", "^(0[xX][0-9a-fA-F]+|[0-9]+)$"}}}}};
}
json boolean() { return {{"type", "boolean"}}; }
json text() { return {{"type", "string"}}; }
json oneOf(const std::vector<std::string> &names) { return {{"enum", names}}; }
json nullable(const json &value) { return {{"anyOf", {{{"type", "null"}}, value}}}; }
json array(const json &items) { return {{"type", "array"}, {"items", items}}; }
// Keys that miss the pattern fall under "additionalProperties" and are refused. JSON Schema
// patterns match anywhere in a key, so a pattern must carry its own ^ and $.
json mapOf(const char *keyPattern, const json &value) {
  return {{"type", "object"}, {"patternProperties", {{keyPattern, value}}}, {"additionalProperties", false}};
}
// Register numbers as the loader reads them: a number in C notation.
constexpr const char *kNumberKey = "^(0[xX][0-9a-fA-F]+|[0-9]+)$";
// Bounds the values, not the keys: "0x1FF" is a valid key here.
json byteRegisters() { return mapOf(kNumberKey, integer(0xFF)); }
// Offers the known names for completion, and still takes any 64-bit number for a status that has
// no name in the table.
json status() {
  std::vector<std::string> names;
  for (const auto &[_, name] : efiStatusNames()) names.emplace_back(name);
  return {{"anyOf", {oneOf(names), integer(UINT64_MAX)}}};
}
// Allows white space between digits and an empty string; the pattern does not ask for an even
// number of digits.
json hexData() { return {{"type", "string"}, {"pattern", "^[0-9a-fA-F\\s]*$"}}; }
json guid() {
  return {{"type", "string"},
          {"pattern", "^\\{?[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\}?$"}};
}

}  // namespace schema

namespace shapes {

using namespace schema;

namespace {
// Time in nanoseconds, at most about 16 minutes of virtual time.
json nanoseconds() { return integer(1'000'000'000'000); }
json wordRegisters() { return mapOf(kNumberKey, integer(0xFFFFFFFF)); }
// Bus numbers are keys of one digit: a count of 7 would give "^[0-6]$". The digit range works for
// counts up to 10. The formatted string is a temporary, which is fine because mapOf copies the
// pattern into the JSON.
json busNumbers(const json &value) { return mapOf(fmt::format("^[0-{}]$", kI2cBusCount - 1).c_str(), value); }
}  // namespace

// The static calls the functions of the shapes it nests while it is being initialised. Shapes must
// therefore not nest in a circle, or an initialisation would enter itself again.
const Shape &root() {
  // "machine" and "pmic_calls" need the device kinds and the slots: the whole
  // document's schema (scenario_schema.cpp) fills them in.
  static const Shape s = {
      {"description", text()},
      {"hob_list", {{"anyOf", {oneOf({"present", "absent"}), objectSchema(rawHobList())}}}},
      {"platform_info", nullable(objectSchema(platformInfo()))},
      {"pram_hob", nullable(objectSchema(pramHob()))},
      {"configuration_tables", array(guid())},
      {"variables", mapOf("^.+$", nullable(objectSchema(variable())))},
      {"variable_faults", mapOf("^.+$", objectSchema(variableFault()))},
      {"protocols", objectSchema(protocols())},
      {"table_refusals", array(objectSchema(tableRefusal()))},
      {"machine", {{"type", "object"}}},
      {"pmic_calls", {{"type", "array"}}},
  };
  return s;
}

const Shape &rawHobList() {
  static const Shape s = {{"raw", hexData()}, {"end_of_list_at", integer(0xFFFFFFFF)}};
  return s;
}

const Shape &platformInfo() {
  static const Shape s = {{"board_id", integer(0xFF)}, {"pmic_type", integer(0xFF)}};
  return s;
}

const Shape &pramHob() {
  static const Shape s = {{"base", integer(UINT64_MAX)}};
  return s;
}

// In the key pattern of "bytes" each alternative has its own anchors, because | binds more loosely
// than ^ and $.
const Shape &variable() {
  static const Shape s = {{"guid", guid()},         {"attributes", integer(0xFFFFFFFF)},
                          {"hex", hexData()},       {"size", integer(0x10000)},
                          {"fill", integer(0xFF)},  {"bytes", mapOf("^[0-9]+$|^0[xX][0-9a-fA-F]+$", integer(0xFF))}};
  return s;
}

const Shape &variableFault() {
  static const Shape s = {{"guid", guid()}, {"read_status", status()}, {"write_status", status()}};
  return s;
}

// Equal minimum and maximum lengths make the signature exactly four characters: "SSDT" passes,
// "SSD" does not.
const Shape &tableRefusal() {
  static const Shape s = {{"via", oneOf({"acpi_table", "acpi_support"})},
                          {"signature", {{"type", "string"}, {"minLength", 4}, {"maxLength", 4}}},
                          {"status", status()}};
  return s;
}

// The two area members may be null, which means the protocol is not installed; the ACPI members
// say the same with false.
const Shape &protocols() {
  static const Shape s = {{"acpi_table", boolean()},
                          {"acpi_support", boolean()},
                          {"nvs_area", nullable(objectSchema(nvsArea()))},
                          {"platform_policy", nullable(objectSchema(platformPolicy()))}};
  return s;
}

// Leaves out the ACPI members, which parseProtocolsChange refuses after the boot. The two that
// remain must match their entries in protocols(), as the same readers handle them.
const Shape &protocolsChange() {
  static const Shape s = {{"nvs_area", nullable(objectSchema(nvsArea()))},
                          {"platform_policy", nullable(objectSchema(platformPolicy()))}};
  return s;
}

// Any number passes as an offset here. The upper limit, kNvsAreaSize - 8, is enforced by
// nvsAreaFields.
const Shape &nvsArea() {
  static const Shape s = {{"fields", mapOf(kNumberKey, integer(UINT64_MAX))}};
  return s;
}

const Shape &platformPolicy() {
  static const Shape s = {{"byte16", integer(0xFF)}};
  return s;
}

const Shape &machine() {
  // "devices" takes the device kinds: filled in by the whole document's schema.
  static const Shape s = {
      {"costs", objectSchema(costs())},
      {"revision", integer(0xFF)},
      {"pm_base", integer(0xFFFFFFFF)},
      {"pm_timer_start", integer(kPmTimerMask)},
      {"pm_timer_fault", objectSchema(pmTimerFault())},
      {"fixed_registers", wordRegisters()},
      {"i2c", busNumbers(objectSchema(controller()))},
      {"power_unit", objectSchema(powerUnit())},
      {"devices", {{"type", "array"}}},
  };
  return s;
}

// Each cost may be at most 1,000,000 ns, which is one millisecond of virtual time per access.
const Shape &costs() {
  static const Shape s = {
      {"mmio_ns", integer(1'000'000)}, {"configuration_ns", integer(1'000'000)}, {"port_ns", integer(1'000'000)}};
  return s;
}

// Serves both machine.i2c at boot and the "i2c" step, so a member added here shows up in both.
// "enable_status_stuck_at" has three states: null, true and false, with null distinct from false.
const Shape &controller() {
  static const Shape s = {
      {"condition", oneOf({"visible", "hidden", "disabled"})},
      {"decoding", boolean()},
      {"bar0", integer(0xFFFFFFFF)},
      {"bar1", integer(0xFFFFFFFF)},
      {"clock_hz", integer(1'000'000'000)},
      {"tx_fifo_depth", integer(256)},
      {"rx_fifo_depth", integer(256)},
      {"enable_latency_ns", integer(1'000'000'000)},
      {"disable_latency_ns", integer(1'000'000'000)},
      {"held_in_reset", boolean()},
      {"stuck_active", boolean()},
      {"enable_status_stuck_at", nullable(boolean())},
  };
  return s;
}

// Used at boot and by the "power_unit" step. A null latency is a value of its own, different from
// 0.
const Shape &powerUnit() {
  static const Shape s = {{"registers", wordRegisters()},
                          {"grant_latency_ns", nullable(nanoseconds())},
                          {"bus_usage", array(objectSchema(busWindow()))}};
  return s;
}

const Shape &busWindow() {
  static const Shape s = {{"start_ns", integer(UINT64_MAX)}, {"end_ns", integer(UINT64_MAX)}};
  return s;
}

// Repeats members of machine() with the same ranges; keep the two in step when one changes.
// Controllers, the power unit and devices are missing because they have step forms of their own.
const Shape &platformChange() {
  static const Shape s = {{"fixed_registers", wordRegisters()},
                          {"revision", integer(0xFF)},
                          {"costs", objectSchema(costs())},
                          {"pm_base", integer(0xFFFFFFFF)},
                          {"pm_timer_start", integer(kPmTimerMask)},
                          {"pm_timer_fault", objectSchema(pmTimerFault())}};
  return s;
}

const Shape &pmTimerFault() {
  static const Shape s = {{"reads", oneOf({"stopped", "all_ones"})}, {"after_ns", integer(1'000'000'000'000)}};
  return s;
}

// The operation is a name or a raw 32-bit number. Nothing is required here; parameterSchema adds
// that for "register".
const Shape &registerSetting() {
  static const Shape s = {{"register", integer(0xFFFFFFFF)},
                          {"operation", {{"anyOf", {oneOf({"replace", "and", "or", "clear"}), integer(0xFFFFFFFF)}}}},
                          {"mask", integer(0xFF)},
                          {"value", integer(0xFF)}};
  return s;
}

}  // namespace shapes

}  // namespace model
