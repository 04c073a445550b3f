// Small helpers shared by the test suites: firmware calls of one service,
// little-endian byte building, and a Scenario builder for common variations.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "model/firmware/firmware_config.h"
#include "model/platform.h"

namespace testing_support {

inline std::vector<model::FirmwareCall> callsTo(const model::Trace &trace, const std::string &service) {
  std::vector<model::FirmwareCall> out;
  for (const auto &call : trace.all<model::FirmwareCall>())
    if (call.service == service) out.push_back(call);
  return out;
}

inline std::vector<std::string> subjectsOf(const std::vector<model::FirmwareCall> &calls) {
  std::vector<std::string> out;
  for (const auto &c : calls) out.push_back(c.subject);
  return out;
}

// A byte image assembled field by field at explicit offsets.
class Bytes {
 public:
  explicit Bytes(std::size_t size) : bytes_(size, 0) {}
  Bytes &le(std::size_t offset, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; i++) bytes_.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
    return *this;
  }
  Bytes &ascii(std::size_t offset, const std::string &text) {
    for (std::size_t i = 0; i < text.size(); i++) bytes_.at(offset + i) = static_cast<std::uint8_t>(text[i]);
    return *this;
  }
  const std::vector<std::uint8_t> &get() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

inline std::uint64_t readLe(const std::vector<std::uint8_t> &bytes, std::size_t offset, std::size_t width) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < width; i++) v |= std::uint64_t{bytes.at(offset + i)} << (8 * i);
  return v;
}

inline model::Variable persistent(std::vector<std::uint8_t> data) {
  return {EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, std::move(data)};
}

inline std::vector<std::uint8_t> le64(std::uint64_t v) { return Bytes(8).le(0, v, 8).get(); }
inline std::vector<std::uint8_t> le32(std::uint32_t v) { return Bytes(4).le(0, v, 4).get(); }

// "Setup" of the system's size with the given selector byte and a pattern elsewhere.
inline std::vector<std::uint8_t> setupWithSelector(std::uint8_t selector) {
  std::vector<std::uint8_t> setup(616);
  for (std::size_t i = 0; i < setup.size(); i++) setup[i] = static_cast<std::uint8_t>(i * 7 + 1);
  setup[602] = selector;
  return setup;
}

}  // namespace testing_support
