// One value of a scenario document together with its path ("scenario.machine
// .i2c.6.bar0"), so that every complaint names the field it is about. Strict:
// an object member not in the allowed list is an error, integers are checked
// against their range, and integers may be JSON numbers or strings such as
// "0x1F".
#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/scenario/scenario_error.h"
#include "uefi/base_types.h"

namespace model {

class Field {
 public:
  Field(const nlohmann::json &value, std::string path) : value_(value), path_(std::move(path)) {}

  [[noreturn]] void fail(const std::string &reason) const;
  [[nodiscard]] const nlohmann::json &value() const { return value_; }
  [[nodiscard]] const std::string &path() const { return path_; }
  [[nodiscard]] bool isNull() const { return value_.is_null(); }

  // Checks that this is an object whose members are all in `allowed`.
  void expectObject(std::initializer_list<const char *> allowed) const;
  void expectObject(const std::vector<std::string> &allowed) const;
  [[nodiscard]] std::optional<Field> member(const char *name) const;
  // Every member of an object, in document order ("path.name").
  [[nodiscard]] std::vector<std::pair<std::string, Field>> members() const;
  // Every element of an array ("path[i]").
  [[nodiscard]] std::vector<Field> elements() const;

  [[nodiscard]] std::uint64_t integer(std::uint64_t max) const;
  [[nodiscard]] std::uint8_t byte() const { return static_cast<std::uint8_t>(integer(0xFF)); }
  [[nodiscard]] std::uint32_t u32() const { return static_cast<std::uint32_t>(integer(0xFFFFFFFF)); }
  [[nodiscard]] bool boolean() const;
  [[nodiscard]] std::string string() const;
  [[nodiscard]] std::vector<std::uint8_t> hexBytes() const;
  [[nodiscard]] EFI_GUID guid() const;
  // An EFI_STATUS by name ("EFI_DEVICE_ERROR") or as a number.
  [[nodiscard]] EFI_STATUS status() const;
  // One of the names of `choices`, mapped to its value.
  template <typename T>
  [[nodiscard]] T choice(const std::map<std::string, T> &choices) const {
    const std::string text = string();
    if (auto it = choices.find(text); it != choices.end()) return it->second;
    std::string names;
    std::vector<std::string> known;
    for (const auto &[name, _] : choices) {
      names += (names.empty() ? "\"" : ", \"") + name + "\"";
      known.push_back(name);
    }
    fail("\"" + text + "\" is not one of " + names + choiceHint(text, known));
  }

 private:
  // " (did you mean ...?)" or "".
  static std::string choiceHint(const std::string &given, const std::vector<std::string> &known);

  const nlohmann::json &value_;
  std::string path_;
};

// A whole string as an unsigned number in C notation ("0x1F8", "504"): no
// sign, no blank, nothing after the digits, and no more than 64 bits.
std::optional<std::uint64_t> parseNumber(const std::string &text);

// The EFI_STATUS values a scenario or a report names, with their names.
const std::vector<std::pair<EFI_STATUS, const char *>> &efiStatusNames();

// An object of register: value pairs ({"0x00": "0x2B"}), laid over `registers`.
void applyRegisterPresets(const Field &f, std::uint64_t maxRegister, std::uint64_t maxValue,
                          std::map<std::uint32_t, std::uint32_t> &registers);
// The same for the byte registers of an I2C device.
void applyByteRegisterPresets(const Field &f, std::map<std::uint8_t, std::uint8_t> &registers);

}  // namespace model
