/*
 * Turns JSON values into checked C++ values, and stops at the first bad one with a ScenarioError
 * that names its path. A Field refers to a value inside the parsed document without copying it, so
 * the document must outlive each Field. member, members and elements step down one level and
 * extend the path, and the typed readers then check and convert what is there. Numbers written as
 * strings and register names used as object keys go through the same parseNumber.
 */
#include "model/scenario/scenario_field.h"

#include <cctype>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "model/firmware/guid.h"
#include "model/scenario/closest_names.h"

namespace model {

// Base 0 lets the prefix choose the radix: "0x1F" gives 31, "31" gives 31 and "010" is octal,
// giving 8.
std::optional<std::uint64_t> parseNumber(const std::string &text) {
  // No sign and no blank: the digits start the string (a 0x prefix starts with one).
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return std::nullopt;
  try {
    std::size_t used = 0;
    const std::uint64_t v = std::stoull(text, &used, 0);
    // stoull stops quietly at the first character it can't use, so "12ab" uses 2 of 4 characters
    // and "08" only 1 of 2; both are rejected here.
    if (used != text.size()) return std::nullopt;
    return v;
  } catch (const std::logic_error &) {
    return std::nullopt;
  }
}

// Never returns, which lets callers use a value right after the check that guards it, as integer
// does with *parsed.
void Field::fail(const std::string &reason) const { throw ScenarioError(fmt::format("{}: {}", path_, reason)); }

std::string Field::choiceHint(const std::string &given, const std::vector<std::string> &known) {
  const std::string hint = didYouMean(given, known);
  // Drops the hint's last character, so that the closing bracket follows the text directly.
  return hint.empty() ? "" : " (" + hint.substr(0, hint.size() - 1) + ")";
}

void Field::expectObject(std::initializer_list<const char *> allowed) const {
  expectObject(std::vector<std::string>(allowed.begin(), allowed.end()));
}

// Rejects unknown names only; a missing member passes, and the caller finds out through member.
// The set serves the lookup, while `allowed` keeps its order for the message.
void Field::expectObject(const std::vector<std::string> &allowed) const {
  if (!value_.is_object()) fail("must be an object");
  const std::set<std::string> names(allowed.begin(), allowed.end());
  for (const auto &[key, _] : value_.items()) {
    if (names.contains(key)) continue;
    std::string known;
    for (const auto &name : allowed) known += (known.empty() ? "" : ", ") + name;
    fail(fmt::format("unknown field \"{}\" ({}known: {})", key, didYouMean(key, allowed), known));
  }
}

// Gives nullopt for an absent name, and also when the value is no object. A member that is present
// but null still comes back as a Field.
std::optional<Field> Field::member(const char *name) const {
  auto it = value_.find(name);
  if (it == value_.end()) return std::nullopt;
  return Field(*it, path_ + "." + name);
}

std::vector<std::pair<std::string, Field>> Field::members() const {
  if (!value_.is_object()) fail("must be an object");
  std::vector<std::pair<std::string, Field>> out;
  for (const auto &[key, v] : value_.items()) out.emplace_back(key, Field(v, path_ + "." + key));
  return out;
}

std::vector<Field> Field::elements() const {
  if (!value_.is_array()) fail("must be an array");
  std::vector<Field> out;
  for (std::size_t i = 0; i < value_.size(); i++) out.emplace_back(value_[i], fmt::format("{}[{}]", path_, i));
  return out;
}

std::uint64_t Field::integer(std::uint64_t max) const {
  std::uint64_t v = 0;
  // The unsigned test must come first, because is_number_integer is true for unsigned numbers too.
  // Fractions such as 1.5 match neither and end in the last branch.
  if (value_.is_number_unsigned()) {
    v = value_.get<std::uint64_t>();
  } else if (value_.is_number_integer()) {
    fail("must not be negative");
  } else if (value_.is_string()) {
    const std::string text = value_.get<std::string>();
    const auto parsed = parseNumber(text);
    if (!parsed) fail(fmt::format("\"{}\" is not a number", text));
    v = *parsed;
  } else {
    fail("must be a number or a string such as \"0x1F\"");
  }
  // The limit is inclusive, and byte() and u32() rely on it to narrow the result without losing
  // bits.
  if (v > max) fail(fmt::format("{:#x} is out of range (at most {:#x})", v, max));
  return v;
}

bool Field::boolean() const {
  if (!value_.is_boolean()) fail("must be true or false");
  return value_.get<bool>();
}

std::string Field::string() const {
  if (!value_.is_string()) fail("must be a string");
  return value_.get<std::string>();
}

// Blanks go before pairing, so "2B 01" and "2 B01" both give 0x2B, 0x01, and an empty string gives
// no bytes. The even length makes text[i + 1] valid in each round.
std::vector<std::uint8_t> Field::hexBytes() const {
  std::string text;
  for (char c : string())
    if (!std::isspace(static_cast<unsigned char>(c))) text.push_back(c);
  if (text.size() % 2 != 0) fail("hex data must have an even number of digits");
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    // Both digits are tested first because stoul alone would accept a sign, as in "+5".
    if (!std::isxdigit(static_cast<unsigned char>(text[i])) || !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
      fail(fmt::format("\"{}\" is not a hex byte", text.substr(i, 2)));
    out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  }
  return out;
}

EFI_GUID Field::guid() const {
  auto g = parseGuid(string());
  if (!g) fail("must be a GUID in registry form XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX");
  return *g;
}

const std::vector<std::pair<EFI_STATUS, const char *>> &efiStatusNames() {
  static const std::vector<std::pair<EFI_STATUS, const char *>> names = {
      {EFI_SUCCESS, "EFI_SUCCESS"},
      {EFI_LOAD_ERROR, "EFI_LOAD_ERROR"},
      {EFI_INVALID_PARAMETER, "EFI_INVALID_PARAMETER"},
      {EFI_UNSUPPORTED, "EFI_UNSUPPORTED"},
      {EFI_BAD_BUFFER_SIZE, "EFI_BAD_BUFFER_SIZE"},
      {EFI_BUFFER_TOO_SMALL, "EFI_BUFFER_TOO_SMALL"},
      {EFI_NOT_READY, "EFI_NOT_READY"},
      {EFI_DEVICE_ERROR, "EFI_DEVICE_ERROR"},
      {EFI_WRITE_PROTECTED, "EFI_WRITE_PROTECTED"},
      {EFI_OUT_OF_RESOURCES, "EFI_OUT_OF_RESOURCES"},
      {EFI_NOT_FOUND, "EFI_NOT_FOUND"},
      {EFI_ACCESS_DENIED, "EFI_ACCESS_DENIED"},
      {EFI_TIMEOUT, "EFI_TIMEOUT"},
      {EFI_ALREADY_STARTED, "EFI_ALREADY_STARTED"},
      {EFI_ABORTED, "EFI_ABORTED"},
      {EFI_SECURITY_VIOLATION, "EFI_SECURITY_VIOLATION"},
  };
  return names;
}

// Names match exactly, case included. Any other string without the EFI_ prefix is read as a
// number.
EFI_STATUS Field::status() const {
  if (value_.is_string()) {
    const std::string text = value_.get<std::string>();
    for (const auto &[value, name] : efiStatusNames())
      if (text == name) return value;
    // Catches a misspelled name here, so that the error lists the known names instead of saying it
    // is not a number.
    if (text.rfind("EFI_", 0) == 0) {
      std::vector<std::string> known;
      for (const auto &[_, name] : efiStatusNames()) known.emplace_back(name);
      fail(fmt::format("\"{}\" is not a known EFI_STATUS name ({}known: {})", text, didYouMean(text, known),
                       fmt::join(known, ", ")));
    }
  }
  return integer(UINT64_MAX);
}

// Registers not named keep their value. Both limits must fit in 32 bits, or the casts below would
// cut them. "0x10" and "16" are different keys for the same register, so the one visited later
// wins. An error leaves the entries before it already written.
void applyRegisterPresets(const Field &f, std::uint64_t maxRegister, std::uint64_t maxValue,
                          std::map<std::uint32_t, std::uint32_t> &registers) {
  for (const auto &[name, value] : f.members()) {
    const auto reg = parseNumber(name);
    if (!reg) value.fail("register is not a number");
    if (*reg > maxRegister) value.fail(fmt::format("register {:#x} is out of range (at most {:#x})", *reg, maxRegister));
    registers[static_cast<std::uint32_t>(*reg)] = static_cast<std::uint32_t>(value.integer(maxValue));
  }
}

void applyByteRegisterPresets(const Field &f, std::map<std::uint8_t, std::uint8_t> &registers) {
  // Collecting into a separate map first means that a bad entry throws before `registers` is
  // touched. The 0xFF limits make the narrowing below exact.
  std::map<std::uint32_t, std::uint32_t> wide;
  applyRegisterPresets(f, 0xFF, 0xFF, wide);
  for (const auto &[reg, value] : wide) registers[static_cast<std::uint8_t>(reg)] = static_cast<std::uint8_t>(value);
}

}  // namespace model
