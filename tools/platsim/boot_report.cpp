/*
 * Turns a finished session into a report of the boot, as text or as JSON. The tables and the
 * present variables are read from the platform, while the boot status, the earlier variables and
 * the boot's firmware calls come from the session, so both must belong to the same run. The text
 * report works out what happened to each variable; the JSON gives the sets before and after and
 * leaves the comparison to its reader.
 */
#include "tools/platsim/boot_report.h"

#include <set>

#include <fmt/format.h>

#include "model/scenario/scenario_field.h"
#include "tools/platsim/table_report.h"
#include "tools/platsim/variable_decoding.h"

namespace platsim {

namespace {

// Converts character by character, which keeps ASCII names intact.
std::string variableName(const model::VariableKey &key) { return std::string(key.name.begin(), key.name.end()); }

std::string hexString(const std::vector<std::uint8_t> &bytes) {
  std::string s;
  for (auto b : bytes) s += fmt::format("{:02X}", b);
  return s;
}

// "offset: old -> new" for each byte that differs, in runs.
std::string changedBytes(const std::vector<std::uint8_t> &before, const std::vector<std::uint8_t> &after) {
  std::string out;
  // Goes on to the longer length, with "--" for the side that has no such byte. From 01 02 to 01
  // 03 04 it prints "byte 1: 02 -> 03" and "byte 2: -- -> 04", one line per byte.
  const std::size_t n = std::max(before.size(), after.size());
  for (std::size_t i = 0; i < n; i++) {
    const bool inBefore = i < before.size(), inAfter = i < after.size();
    if (inBefore && inAfter && before[i] == after[i]) continue;
    out += fmt::format("      byte {}: {} -> {}\n", i, inBefore ? fmt::format("{:02X}", before[i]) : "--",
                       inAfter ? fmt::format("{:02X}", after[i]) : "--");
  }
  return out;
}

const char *viaName(model::AcpiInterface via) {
  return via == model::AcpiInterface::TableProtocol ? "EFI_ACPI_TABLE_PROTOCOL" : "EFI_ACPI_SUPPORT_PROTOCOL";
}

}  // namespace

// A status without a known name is given as its hex value alone.
std::string formatStatus(EFI_STATUS status) {
  for (const auto &[value, name] : model::efiStatusNames())
    if (value == status) return fmt::format("{} ({:#x})", name, status);
  return fmt::format("{:#x}", status);
}

std::string textReport(model::Platform &platform, const Session &session) {
  std::string out;
  out += fmt::format("DriverEntryPoint returned {}\n", formatStatus(session.bootStatus));

  const auto &tables = platform.firmware().acpiTables().tables();
  out += fmt::format("\nInstalled ACPI tables ({}):\n", tables.size());
  for (const auto &t : tables) {
    // Byte 9 is the checksum field of the ACPI table header. It is shown as stored, not
    // recomputed, and a table too short to have one shows 00.
    out += fmt::format("\n{} via {}, length {}, checksum {:02X}\n", t.signature, viaName(t.via), t.bytes.size(),
                       t.bytes.size() > 9 ? t.bytes[9] : 0);
    out += describeTable(t.bytes);
  }

  out += "\nVariables:\n";
  const auto &after = platform.firmware().variables().contents();
  // The union of the keys from before and now, each once and in order, so that deleted variables
  // are listed as well as new ones.
  std::set<model::VariableKey> keys;
  for (const auto &[k, _] : session.variablesBefore) keys.insert(k);
  for (const auto &[k, _] : after) keys.insert(k);
  for (const auto &key : keys) {
    const auto before = session.variablesBefore.find(key);
    const auto now = after.find(key);
    const bool had = before != session.variablesBefore.end(), has = now != after.end();
    std::string state;
    // Every key came from at least one of the two stores, so one that is not in both was either
    // deleted or created.
    if (had && has) state = before->second == now->second ? "unchanged" : "changed";
    else state = had ? "deleted" : "created";
    out += fmt::format("  {} {{{}}}: {}", variableName(key), model::formatGuid(key.guid), state);
    if (has) out += fmt::format(", {} bytes, attributes {:#x}", now->second.data.size(), now->second.attributes);
    out += "\n";
    if (state == "created") out += fmt::format("      value: {}\n", hexString(now->second.data));
    // Compares the data only; of the attributes, the line above gives just the present value.
    if (state == "changed") out += changedBytes(before->second.data, now->second.data);
    // A deleted variable has no data to decode, and one the decoder gives no result for gets no
    // line.
    if (has)
      if (const auto decoded = decodeVariable(variableName(key), now->second.data))
        out += fmt::format("      reads as: {}\n", decoded->text);
  }

  out += "\nFirmware calls:\n";
  for (const auto &call : session.bootFirmwareCalls) {
    out += fmt::format("  {:<18} {:<28} size {:<4} -> {}\n", call.service, call.subject, call.size,
                       formatStatus(call.status));
  }
  return out;
}

nlohmann::json jsonReport(model::Platform &platform, const Session &session) {
  nlohmann::json doc;
  doc["status"] = session.bootStatus;
  // The readable form goes beside the number, so a consumer can compare the status without parsing
  // text.
  doc["status_name"] = formatStatus(session.bootStatus);
  doc["tables"] = nlohmann::json::array();
  for (const auto &t : platform.firmware().acpiTables().tables()) {
    doc["tables"].push_back({{"signature", t.signature},
                             {"via", viaName(t.via)},
                             {"length", t.bytes.size()},
                             {"checksum", t.bytes.size() > 9 ? t.bytes[9] : 0},
                             {"hex", hexString(t.bytes)}});
  }
  // One function builds both lists, so entries before and after have the same shape and can be
  // matched by name and guid.
  auto variables = [](const model::VariableStore::Contents &contents) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto &[key, v] : contents)
    {
      nlohmann::json entry = {{"name", variableName(key)},
                              {"guid", model::formatGuid(key.guid)},
                              {"attributes", v.attributes},
                              {"hex", hexString(v.data)}};
      // The "decoded" key is left out, not set to null, when there is no decoding.
      if (const auto decoded = decodeVariable(variableName(key), v.data)) entry["decoded"] = decoded->json;
      list.push_back(entry);
    }
    return list;
  };
  doc["variables_before"] = variables(session.variablesBefore);
  doc["variables_after"] = variables(platform.firmware().variables().contents());
  // Counts attempts: a SetVariable that returned an error is included.
  std::size_t setVariableCalls = 0;
  doc["firmware_calls"] = nlohmann::json::array();
  for (const auto &call : session.bootFirmwareCalls) {
    if (call.service == "SetVariable") setVariableCalls++;
    doc["firmware_calls"].push_back(
        {{"service", call.service}, {"subject", call.subject}, {"size", call.size}, {"status", call.status}});
  }
  doc["set_variable_calls"] = setVariableCalls;
  return doc;
}

}  // namespace platsim
