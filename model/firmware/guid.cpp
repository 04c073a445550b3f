#include "model/firmware/guid.h"

#include <fmt/format.h>

namespace model {

std::string formatGuid(const EFI_GUID &g) {
  return fmt::format("{:08X}-{:04X}-{:04X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}", g.Data1, g.Data2,
                     g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                     g.Data4[7]);
}

std::optional<EFI_GUID> parseGuid(std::string_view text) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return std::nullopt;
  std::string hex;
  for (std::size_t i = 0; i < text.size(); i++) {
    const bool dashPosition = i == 8 || i == 13 || i == 18 || i == 23;
    if (dashPosition != (text[i] == '-')) return std::nullopt;
    if (!dashPosition) {
      if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
      hex.push_back(text[i]);
    }
  }
  auto field = [&](std::size_t at, std::size_t digits) { return std::stoull(hex.substr(at, digits), nullptr, 16); };
  EFI_GUID g{};
  g.Data1 = static_cast<UINT32>(field(0, 8));
  g.Data2 = static_cast<UINT16>(field(8, 4));
  g.Data3 = static_cast<UINT16>(field(12, 4));
  for (std::size_t i = 0; i < 8; i++) g.Data4[i] = static_cast<UINT8>(field(16 + 2 * i, 2));
  return g;
}

}  // namespace model
