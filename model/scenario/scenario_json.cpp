/*
 * Turns the JSON text of a scenario into a ScenarioDocument. loadScenarioFile reads the file and
 * hands its text to parseScenario, which lays the firmware fields, then the machine fields, then
 * the devices over the defaults already in the result. That order matters: the default device list
 * is chosen from the platform information the firmware step leaves behind, and the PMIC calls come
 * last because they are parsed against the list of placed devices. A key left out keeps its
 * default.
 */
#include "model/scenario/scenario_json.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "acpi/platform_variables.h"
#include "model/scenario/scenario_devices.h"
#include "model/scenario/scenario_field.h"
#include "model/scenario/scenario_machine.h"
#include "model/scenario/scenario_pmic_calls.h"
#include "model/scenario/scenario_protocols.h"
#include "model/scenario/scenario_shape.h"

namespace model {

namespace {

using nlohmann::json;

// PramBaseAddress and PramSize share one GUID. An empty result makes variableKey insist on an
// explicit "guid".
std::optional<EFI_GUID> knownVariableGuid(const std::string &name) {
  if (name == "Setup") return setupVariable().guid;
  if (name == "PRAM_Conf") return pramConfVariable().guid;
  if (name == "PramBaseAddress" || name == "PramSize") return pramBaseVariable().guid;
  return std::nullopt;
}

// Names must be ASCII: each byte becomes one UTF-16 unit, with no UTF-8 decoding.
std::u16string utf16(const std::string &ascii) { return {ascii.begin(), ascii.end()}; }

// The contents come either whole from "hex", or from "size" bytes of "fill" (0 unless given) with
// single bytes then overwritten. For example size 4, fill 0xFF and bytes {"1": 0} give FF 00 FF
// FF.
std::vector<std::uint8_t> variableData(const Field &f) {
  if (auto hex = f.member("hex")) {
    if (f.member("size") || f.member("fill") || f.member("bytes")) f.fail("give either \"hex\" or \"size\", not both");
    return hex->hexBytes();
  }
  auto size = f.member("size");
  if (!size) f.fail("needs \"hex\" or \"size\"");
  std::vector<std::uint8_t> data(size->integer(0x10000), f.member("fill") ? f.member("fill")->byte() : 0);
  if (auto bytes = f.member("bytes")) {
    if (!bytes->value().is_object()) bytes->fail("must be an object of offset: value");
    for (const auto &[offsetText, value] : bytes->value().items()) {
      Field entry(value, bytes->path() + "." + offsetText);
      std::size_t offset;
      try {
        std::size_t used = 0;
        // Base 0 accepts decimal, 0x hexadecimal and, with a leading zero, octal: "010" is offset
        // 8. stoul stops at the first character it cannot use, so the count of used characters is
        // what catches "12abc".
        offset = std::stoul(offsetText, &used, 0);
        if (used != offsetText.size()) entry.fail("offset is not a number");
      } catch (const std::logic_error &) {
        // stoul throws invalid_argument for text without digits and out_of_range for a number too
        // large. Both derive from logic_error, so both end here.
        entry.fail("offset is not a number");
      }
      // This also stops a negative offset, which stoul wraps round: "-1" becomes the largest
      // unsigned long. With a size of 0 no offset passes.
      if (offset >= data.size()) entry.fail(fmt::format("offset {} lies beyond size {}", offset, data.size()));
      data[offset] = entry.byte();
    }
  }
  return data;
}

// The key of a variable named in a scenario: its GUID given, or that of the driver's variable of that name.
VariableKey variableKey(const Field &f, const std::string &name) {
  // A GUID in the file wins even for a name the driver uses, so a scenario can place a variable of
  // that name under a foreign GUID.
  std::optional<EFI_GUID> guid = f.member("guid") ? std::optional(f.member("guid")->guid()) : knownVariableGuid(name);
  if (!guid) f.fail("needs a \"guid\" (not one of the driver's own variables)");
  return VariableKey{utf16(name), *guid};
}

// Null removes a variable and an object sets one; variables not named here stay as they are.
void applyVariables(const Field &f, FirmwareConfig &fw) {
  if (!f.value().is_object()) f.fail("must be an object of name: variable");
  for (const auto &[name, value] : f.value().items()) {
    Field v(value, f.path() + "." + name);
    if (name.empty()) v.fail("a variable needs a name");
    // Tested ahead of expectObject, because null is a valid entry here but not an object.
    if (v.isNull()) {
      // Absent: whatever GUID the default set held it under.
      std::erase_if(fw.variables, [wanted = utf16(name)](const auto &entry) { return entry.first.name == wanted; });
      continue;
    }
    v.expectObject(namesOf(shapes::variable()));
    const VariableKey key = variableKey(v, name);
    const std::uint32_t attributes = v.member("attributes")
                                         ? static_cast<std::uint32_t>(v.member("attributes")->integer(0xFFFFFFFF))
                                         : EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
    // Replaces an entry with the same name and GUID as a whole. Attributes left out become the
    // defaults above, not those of the entry being replaced.
    fw.variables[key] = Variable{attributes, variableData(v)};
  }
}

// A firmware service that fails: reads or writes of one variable.
void applyVariableFaults(const Field &f, FirmwareConfig &fw) {
  for (const auto &[name, fault] : f.members()) {
    fault.expectObject(namesOf(shapes::variableFault()));
    VariableFault v;
    if (auto s = fault.member("read_status")) v.readStatus = s->status();
    if (auto s = fault.member("write_status")) v.writeStatus = s->status();
    if (!v.readStatus && !v.writeStatus) fault.fail("needs \"read_status\" or \"write_status\"");
    // The key follows the same rule as in applyVariables, so a fault on a variable the driver does
    // not own needs its "guid" too.
    fw.variableFaults[variableKey(fault, name)] = v;
  }
}

// An ACPI installation interface that refuses the tables of one signature.
void applyTableRefusals(const Field &f, FirmwareConfig &fw) {
  for (const Field &refusal : f.elements()) {
    refusal.expectObject(namesOf(shapes::tableRefusal()));
    auto via = refusal.member("via"), signature = refusal.member("signature"), status = refusal.member("status");
    if (!via || !signature || !status) refusal.fail("needs \"via\", \"signature\" and \"status\"");
    const std::string name = signature->string();
    if (name.size() != 4) signature->fail("must be a four-character table signature");
    fw.refusals.push_back({via->choice<AcpiInterface>({{"acpi_table", AcpiInterface::TableProtocol},
                                                       {"acpi_support", AcpiInterface::SupportProtocol}}),
                           name, status->status()});
  }
}

// Each key is handled on its own. Null for "platform_info" or "pram_hob" takes that HOB away,
// while an object builds a fresh one from the struct's defaults: {"board_id": 3} sets the board
// and leaves pmicType at the default of PlatformInfoHob, whatever `fw` held before.
void applyFirmware(const Field &root, FirmwareConfig &fw) {
  if (auto hob = root.member("hob_list")) {
    if (hob->value().is_string()) {
      const std::string kind = hob->string();
      if (kind == "present") fw.hobList = HobListKind::Present;
      else if (kind == "absent") fw.hobList = HobListKind::Absent;
      else hob->fail("must be \"present\", \"absent\" or {\"raw\": \"hex\"}");
    } else {
      hob->expectObject(namesOf(shapes::rawHobList()));
      auto raw = hob->member("raw");
      if (!raw) hob->fail("needs \"raw\"");
      fw.hobList = HobListKind::Raw;
      fw.rawHobList = raw->hexBytes();
      if (auto end = hob->member("end_of_list_at")) {
        // The hand-off HOB's EfiEndOfHobList, 8 bytes at offset 48 of the first HOB.
        constexpr std::size_t kEndOfListField = 48;
        // The field ends at byte 48 + 8 = 56, so a raw list of 55 bytes is refused and one of 56
        // is enough.
        if (fw.rawHobList.size() < kEndOfListField + 8)
          end->fail("needs a raw list that starts with a hand-off HOB (56 bytes)");
        // The largest offset allowed is the size of the list itself, which is the position just
        // past its last byte.
        fw.rawEndOfList = static_cast<std::size_t>(end->integer(fw.rawHobList.size()));
      }
    }
  }
  if (auto tables = root.member("configuration_tables"))
    for (const Field &entry : tables->elements()) fw.otherConfigurationTables.push_back(entry.guid());
  if (auto info = root.member("platform_info")) {
    if (info->isNull()) {
      fw.platformInfo.reset();
    } else {
      info->expectObject(namesOf(shapes::platformInfo()));
      PlatformInfoHob hob;
      if (auto b = info->member("board_id")) hob.boardId = b->byte();
      if (auto p = info->member("pmic_type")) hob.pmicType = p->byte();
      fw.platformInfo = hob;
    }
  }
  if (auto pram = root.member("pram_hob")) {
    if (pram->isNull()) {
      fw.pramHob.reset();
    } else {
      pram->expectObject(namesOf(shapes::pramHob()));
      PramHob hob;
      if (auto b = pram->member("base")) hob.base = b->integer(UINT64_MAX);
      fw.pramHob = hob;
    }
  }
  if (auto vars = root.member("variables")) applyVariables(*vars, fw);
  if (auto faults = root.member("variable_faults")) applyVariableFaults(*faults, fw);
  if (auto refusals = root.member("table_refusals")) applyTableRefusals(*refusals, fw);
  if (auto protocols = root.member("protocols")) applyProtocols(*protocols, fw);
}

}  // namespace

// These are defined here and not in the header because the header only forward-declares
// PmicCallRequest and ScenarioStep. Destroying or moving the vector of variants needs both types
// complete.
ScenarioDocument::ScenarioDocument() = default;
ScenarioDocument::~ScenarioDocument() = default;
ScenarioDocument::ScenarioDocument(ScenarioDocument &&) noexcept = default;
ScenarioDocument &ScenarioDocument::operator=(ScenarioDocument &&) noexcept = default;

ScenarioDocument parseScenario(const std::string &jsonText, const std::string &origin) {
  json document;
  try {
    // No callback is given, and the third argument makes a syntax error throw, which the handler
    // below turns into a ScenarioError.
    document = json::parse(jsonText, nullptr, true, /*ignore_comments=*/true);
  } catch (const json::exception &e) {
    // Syntax errors and numbers the parser cannot hold (1e400) alike. The
    // parser's own tag ("[json.exception.parse_error.101] ") says nothing to
    // the author of the file.
    std::string reason = e.what();
    if (reason.starts_with("[json.exception.")) reason.erase(0, reason.find("] ") + 2);
    throw ScenarioError(fmt::format("{}: not valid JSON: {}", origin, reason));
  }
  Field root(document, "scenario");
  root.expectObject(namesOf(shapes::root()));
  ScenarioDocument result;
  if (auto d = root.member("description")) result.description = d->string();
  applyFirmware(root, result.scenario.firmware);
  auto machine = root.member("machine");
  if (machine) applyMachine(*machine, result.scenario.machine);
  // Without a device list the PMIC the HOB names sits on bus 6; a board
  // without platform information gets the embedded default's PMIC.
  const std::vector<PlacedDevice> devices =
      machine && machine->member("devices")
          ? applyDevices(*machine->member("devices"), result.scenario.machine)
          : attachDefaultDevices(result.scenario.firmware.platformInfo.value_or(PlatformInfoHob{}).pmicType,
                                 result.scenario.machine);
  if (auto calls = root.member("pmic_calls")) result.pmicCalls = parsePmicCalls(*calls, devices);
  return result;
}

ScenarioDocument loadScenarioFile(const std::filesystem::path &file) {
  std::error_code error;
  // The error_code overload does not throw. A path that does not exist gives false and falls
  // through to the open below, which reports the reason. Directories are caught here because some
  // platforms let a stream open one and fail only on reading.
  if (std::filesystem::is_directory(file, error))
    throw ScenarioError(fmt::format("{}: cannot be read: it is a directory", file.string()));
  std::ifstream in(file);
  if (!in) throw ScenarioError(fmt::format("{}: cannot be read: {}", file.string(), std::strerror(errno)));
  std::stringstream text;
  text << in.rdbuf();
  // A read that breaks off midway sets badbit on `in`; without this check the truncated text would
  // be reported as bad JSON. An empty file is no read error and is left for the parser to reject.
  if (in.bad()) throw ScenarioError(fmt::format("{}: cannot be read: {}", file.string(), std::strerror(errno)));
  return parseScenario(text.str(), file.string());
}

}  // namespace model
