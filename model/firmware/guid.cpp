/*
 * Converts GUIDs to and from registry text. Formatting gives upper case without braces, while
 * parsing accepts either case and optional braces, so parsed text may differ from what formatting
 * returns.
 */
#include "model/firmware/guid.h"

#include <cctype>
#include <cstdint>

namespace model {

// By hand rather than through a format string: the firmware model keys its
// protocols and variables by this text, at every service call.
std::string formatGuid(const EFI_GUID &g) {
  // The text starts as all dashes, so stepping over a position leaves a dash there.
  std::string text(36, '-');
  std::size_t at = 0;
  const auto hex = [&](std::uint64_t value, unsigned digits) {
    for (unsigned i = digits; i-- > 0;) text[at++] = "0123456789ABCDEF"[(value >> (4 * i)) & 0xF];
  };
  hex(g.Data1, 8);
  at++;
  hex(g.Data2, 4);
  at++;
  hex(g.Data3, 4);
  at++;
  for (unsigned i = 0; i < 8; i++) {
    // Data4 is split after two bytes, into groups of 4 and 12 digits.
    if (i == 2) at++;
    hex(g.Data4[i], 2);
  }
  return text;
}

std::optional<EFI_GUID> parseGuid(std::string_view text) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return std::nullopt;
  std::string hex;
  for (std::size_t i = 0; i < text.size(); i++) {
    // A dash must stand at exactly these positions and nowhere else.
    const bool dashPosition = i == 8 || i == 13 || i == 18 || i == 23;
    if (dashPosition != (text[i] == '-')) return std::nullopt;
    if (!dashPosition) {
      if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
      hex.push_back(text[i]);
    }
  }
  // Cannot throw, as hex holds exactly 32 checked digits.
  auto field = [&](std::size_t at, std::size_t digits) { return std::stoull(hex.substr(at, digits), nullptr, 16); };
  EFI_GUID g{};
  g.Data1 = static_cast<UINT32>(field(0, 8));
  g.Data2 = static_cast<UINT16>(field(8, 4));
  g.Data3 = static_cast<UINT16>(field(12, 4));
  for (std::size_t i = 0; i < 8; i++) g.Data4[i] = static_cast<UINT8>(field(16 + 2 * i, 2));
  return g;
}

}  // namespace model
