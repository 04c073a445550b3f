/*
 * Gives a text and JSON for the few variables it knows by name, and nothing for the others.
 * decodeVariable chooses the reading: base and size go through littleEndian, while "Setup" and
 * "PRAM_Conf" each hand a single byte to selector. Empty data is turned away first, which the
 * later access to the first byte relies on.
 */
#include "tools/platsim/variable_decoding.h"

#include <fmt/format.h>

#include "acpi/platform_variables.h"

namespace platsim {

namespace {

// Little-endian, as many bytes as the variable has up to `width`; the driver
// reads a shorter variable zero-extended.
std::uint64_t littleEndian(const std::vector<std::uint8_t> &data, std::size_t width) {
  std::uint64_t value = 0;
  // The byte is widened before the shift because an int could not take shifts of 32 and more;
  // `width` must not exceed 8.
  for (std::size_t i = 0; i < std::min(width, data.size()); i++) value |= std::uint64_t{data[i]} << (8 * i);
  return value;
}

std::string sizeText(std::uint64_t bytes) {
  // Only whole, non-zero MiB get a suffix: 0x1000000 gives " (16 MiB)", 0x180000 nothing.
  if (bytes != 0 && bytes % (1u << 20) == 0) return fmt::format(" ({} MiB)", bytes >> 20);
  return "";
}

// The selector is an ASCII digit: '1' 4 MiB, '2' 16 MiB, '3' 64 MiB, anything else no persistent RAM.
DecodedVariable selector(std::uint8_t byte) {
  std::uint64_t size = 0;
  switch (byte) {
    case '1': size = 4u << 20; break;
    case '2': size = 16u << 20; break;
    case '3': size = 64u << 20; break;
    default: break;
  }
  const std::string shown = byte >= 0x20 && byte < 0x7F ? fmt::format("'{}'", static_cast<char>(byte)) : fmt::format("{:#04x}", byte);
  return {fmt::format("PRAM size selector {}{}", shown, size ? sizeText(size) : " (no persistent RAM)"),
          {{"pram_size_selector", byte}, {"pram_size", size}}};
}

}  // namespace

std::optional<DecodedVariable> decodeVariable(const std::string &name, const std::vector<std::uint8_t> &data) {
  if (data.empty()) return std::nullopt;
  if (name == "PramBaseAddress") {
    const std::uint64_t base = littleEndian(data, 8);
    return DecodedVariable{fmt::format("base {:#x}", base), {{"base", base}}};
  }
  if (name == "PramSize") {
    const std::uint64_t size = littleEndian(data, 4);
    return DecodedVariable{fmt::format("size {:#x}{}", size, sizeText(size)), {{"size", size}}};
  }
  // A "Setup" too short to hold the selector falls through to no decoding.
  if (name == "Setup" && data.size() > PRAM_SIZE_SELECTOR_OFFSET) return selector(data[PRAM_SIZE_SELECTOR_OFFSET]);
  if (name == "PRAM_Conf") return selector(data[0]);
  return std::nullopt;
}

}  // namespace platsim
