/*
 * Turns scenario JSON into a Scenario by laying the stated values over a default-constructed one.
 * parseScenario keeps the parsed document alive while Field objects point into it; applyFirmware
 * walks the sections and writes them into the FirmwareConfig, passing the variables on to
 * applyVariables and variableData. A missing member leaves the default as it is, while null, where
 * a section accepts it, removes the item. Field pairs a value with its path, so a failure deep in
 * the document is thrown as a ScenarioError naming the spot.
 */
#include "model/scenario_json.h"

#include <fstream>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "acpi/platform_variables.h"

namespace model {

namespace {

using nlohmann::json;

// A JSON value together with its path in the document, for error messages.
class Field {
 public:
  // Keeps a reference, not a copy: the JSON document must outlive the Field and the Fields that
  // member() derives from it.
  Field(const json &value, std::string path) : value_(value), path_(std::move(path)) {}

  [[noreturn]] void fail(const std::string &reason) const { throw ScenarioError(fmt::format("{}: {}", path_, reason)); }
  const json &value() const { return value_; }
  const std::string &path() const { return path_; }
  bool isNull() const { return value_.is_null(); }

  // Members of an object, rejecting any name not in `allowed`.
  void expectObject(std::initializer_list<const char *> allowed) const {
    if (!value_.is_object()) fail("must be an object");
    std::set<std::string> names(allowed.begin(), allowed.end());
    for (const auto &[key, _] : value_.items())
      if (!names.contains(key)) fail(fmt::format("unknown field \"{}\"", key));
  }
  // nullopt means the name is missing; a member that is present but null comes back as a Field
  // with isNull() true. Callers rely on that difference to tell "keep the default" from "remove".
  std::optional<Field> member(const char *name) const {
    auto it = value_.find(name);
    if (it == value_.end()) return std::nullopt;
    return Field(*it, path_ + "." + name);
  }

  std::uint64_t integer(std::uint64_t max) const {
    std::uint64_t v;
    // The parser stores non-negative integers as unsigned, and is_number_integer() is true for
    // both kinds, so this test has to come first; what reaches the next branch is negative.
    if (value_.is_number_unsigned()) {
      v = value_.get<std::uint64_t>();
    } else if (value_.is_number_integer()) {
      fail("must not be negative");
    } else if (value_.is_string()) {
      const std::string text = value_.get<std::string>();
      try {
        std::size_t used = 0;
        // Base 0 lets the prefix decide: "0x1F" gives 31, "31" gives 31 and "010" gives 8. The
        // count in used catches trailing text such as "12z", where stoull stops after two
        // characters.
        v = std::stoull(text, &used, 0);
        if (used != text.size()) fail(fmt::format("\"{}\" is not a number", text));
      } catch (const std::logic_error &) {
        // Covers invalid_argument and out_of_range, both logic_errors. The fail() inside the try
        // passes through, since ScenarioError is a runtime_error.
        fail(fmt::format("\"{}\" is not a number", text));
      }
    } else {
      fail("must be a number or a string such as \"0x1F\"");
    }
    // Callers narrow the result by cast, which keeps the value because it is bounded here: byte()
    // passes 0xFF, so 0x100 is refused rather than cut to 0.
    if (v > max) fail(fmt::format("{:#x} is out of range (at most {:#x})", v, max));
    return v;
  }
  std::uint8_t byte() const { return static_cast<std::uint8_t>(integer(0xFF)); }
  bool boolean() const {
    if (!value_.is_boolean()) fail("must be true or false");
    return value_.get<bool>();
  }
  std::string string() const {
    if (!value_.is_string()) fail("must be a string");
    return value_.get<std::string>();
  }
  std::vector<std::uint8_t> hexBytes() const {
    std::string text;
    for (char c : string())
      if (!std::isspace(static_cast<unsigned char>(c))) text.push_back(c);
    // Whitespace is already gone, so "12 34" and "1 234" both give the bytes 12 34, and an empty
    // string gives no bytes.
    if (text.size() % 2 != 0) fail("hex data must have an even number of digits");
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
      // stoul alone would accept a sign, reading "+5" as 5, so both characters are checked first.
      if (!std::isxdigit(static_cast<unsigned char>(text[i])) || !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
        fail(fmt::format("\"{}\" is not a hex byte", text.substr(i, 2)));
      out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return out;
  }
  EFI_GUID guid() const {
    auto g = parseGuid(string());
    if (!g) fail("must be a GUID in registry form XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX");
    return *g;
  }

 private:
  const json &value_;
  std::string path_;
};

std::optional<EFI_GUID> knownVariableGuid(const std::string &name) {
  if (name == "Setup") return setupVariable().guid;
  if (name == "PRAM_Conf") return pramConfVariable().guid;
  if (name == "PramBaseAddress" || name == "PramSize") return pramBaseVariable().guid;
  return std::nullopt;
}

std::u16string utf16(const std::string &ascii) { return {ascii.begin(), ascii.end()}; }

// Two forms: "hex" lists the contents, or "size" sets a length, filled with "fill" (0 if missing)
// and patched by "bytes". Size 4, fill 0xFF and bytes {"2": 1} give FF FF 01 FF.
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
    // Object members come sorted by key text, not by offset. "0x10" and "16" name the same byte,
    // and "16", sorting later, wins.
    for (const auto &[offsetText, value] : bytes->value().items()) {
      Field entry(value, bytes->path() + "." + offsetText);
      std::size_t offset;
      try {
        std::size_t used = 0;
        offset = std::stoul(offsetText, &used, 0);
        if (used != offsetText.size()) entry.fail("offset is not a number");
      } catch (const std::logic_error &) {
        entry.fail("offset is not a number");
      }
      if (offset >= data.size()) entry.fail(fmt::format("offset {} lies beyond size {}", offset, data.size()));
      data[offset] = entry.byte();
    }
  }
  return data;
}

void applyVariables(const Field &f, FirmwareConfig &fw) {
  if (!f.value().is_object()) f.fail("must be an object of name: variable");
  for (const auto &[name, value] : f.value().items()) {
    Field v(value, f.path() + "." + name);
    if (name.empty()) v.fail("a variable needs a name");
    if (v.isNull()) {
      // Absent: whatever GUID the default set held it under.
      std::erase_if(fw.variables, [&](const auto &entry) { return entry.first.name == utf16(name); });
      continue;
    }
    v.expectObject({"guid", "attributes", "hex", "size", "fill", "bytes"});
    std::optional<EFI_GUID> guid = v.member("guid") ? std::optional(v.member("guid")->guid()) : knownVariableGuid(name);
    if (!guid) v.fail("needs a \"guid\" (not one of the driver's own variables)");
    const std::uint32_t attributes = v.member("attributes")
                                         ? static_cast<std::uint32_t>(v.member("attributes")->integer(0xFFFFFFFF))
                                         : EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
    // Replaces the entry whole: attributes left out fall back to the value above, not to those of
    // the default variable. The key includes the GUID, so the same name under another GUID adds a
    // second entry.
    fw.variables[VariableKey{utf16(name), *guid}] = Variable{attributes, variableData(v)};
  }
}

void applyFirmware(const Field &root, FirmwareConfig &fw) {
  if (auto hob = root.member("hob_list")) {
    if (hob->value().is_string()) {
      const std::string kind = hob->string();
      if (kind == "present") fw.hobList = HobListKind::Present;
      else if (kind == "absent") fw.hobList = HobListKind::Absent;
      else hob->fail("must be \"present\", \"absent\" or {\"raw\": \"hex\"}");
    } else {
      hob->expectObject({"raw"});
      auto raw = hob->member("raw");
      if (!raw) hob->fail("needs \"raw\"");
      fw.hobList = HobListKind::Raw;
      fw.rawHobList = raw->hexBytes();
    }
  }
  if (auto info = root.member("platform_info")) {
    if (info->isNull()) {
      fw.platformInfo.reset();
    } else {
      info->expectObject({"board_id", "pmic_type"});
      // Starts from the struct's own defaults, not from what fw held, so a field left out takes
      // the PlatformInfoHob default.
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
      pram->expectObject({"base"});
      PramHob hob;
      if (auto b = pram->member("base")) hob.base = b->integer(UINT64_MAX);
      fw.pramHob = hob;
    }
  }
  if (auto vars = root.member("variables")) applyVariables(*vars, fw);
  if (auto protocols = root.member("protocols")) {
    protocols->expectObject({"acpi_table", "acpi_support", "nvs_area", "platform_policy"});
    if (auto p = protocols->member("acpi_table")) fw.acpiTableProtocol = p->boolean();
    if (auto p = protocols->member("acpi_support")) fw.acpiSupportProtocol = p->boolean();
    if (auto p = protocols->member("nvs_area")) {
      if (p->isNull()) {
        fw.nvsArea.reset();
      } else {
        p->expectObject({"fields"});
        // Starts zeroed, so bytes that no field covers read as 0, and an object without "fields"
        // gives an area of zeros.
        std::vector<std::uint8_t> area(kNvsAreaSize, 0);
        if (auto fields = p->member("fields")) {
          if (!fields->value().is_object()) fields->fail("must be an object of offset: u64 value");
          for (const auto &[offsetText, value] : fields->value().items()) {
            Field entry(value, fields->path() + "." + offsetText);
            std::size_t offset = 0;
            try {
              offset = std::stoul(offsetText, nullptr, 0);
            } catch (const std::logic_error &) {
              entry.fail("offset is not a number");
            }
            if (offset + 8 > area.size()) entry.fail("offset lies beyond the NVS area");
            const std::uint64_t v = entry.integer(UINT64_MAX);
            // Little-endian: 0x0102 is stored as 02 01 followed by six zero bytes.
            for (int i = 0; i < 8; i++) area[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
          }
        }
        fw.nvsArea = area;
      }
    }
    if (auto p = protocols->member("platform_policy")) {
      if (p->isNull()) {
        fw.platformPolicyByte.reset();
      } else {
        p->expectObject({"byte16"});
        // An empty object still sets the byte, to 0; null above is what takes it away.
        fw.platformPolicyByte = p->member("byte16") ? p->member("byte16")->byte() : 0;
      }
    }
  }
}

}  // namespace

Scenario parseScenario(const std::string &jsonText) {
  json document;
  try {
    document = json::parse(jsonText, nullptr, true, /*ignore_comments=*/true);
  } catch (const json::parse_error &e) {
    throw ScenarioError(fmt::format("scenario: not valid JSON: {}", e.what()));
  }
  Field root(document, "scenario");
  root.expectObject({"description", "hob_list", "platform_info", "pram_hob", "variables", "protocols"});
  Scenario scenario;
  applyFirmware(root, scenario.firmware);
  return scenario;
}

Scenario loadScenarioFile(const std::filesystem::path &file) {
  std::ifstream in(file);
  // This message carries the file name; errors from parseScenario start with "scenario" instead,
  // since it sees just the text.
  if (!in) throw ScenarioError(fmt::format("{}: cannot be read", file.string()));
  std::stringstream text;
  text << in.rdbuf();
  return parseScenario(text.str());
}

}  // namespace model
