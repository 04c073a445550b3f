#include "model/image_runner/guest_memory.h"

#include <cstring>

#include <fmt/format.h>

namespace model {

const GuestRegion *GuestMemory::regionOf(std::uint64_t address) const {
  for (const auto &r : regions_)
    if (r.contains(address)) return &r;
  return nullptr;
}

std::optional<std::string> GuestMemory::problemWith(std::uint64_t address, std::uint64_t length, GuestUse use) const {
  if (length == 0) return std::nullopt;
  if (address + length < address) return fmt::format("{} bytes from {:#x} wrap around the address space", length, address);
  for (std::uint64_t at = address; at < address + length;) {
    const GuestRegion *r = regionOf(at);
    if (r == nullptr)
      return at == address ? fmt::format("{:#x} lies in no guest memory", at)
                           : fmt::format("its {} bytes run out of guest memory at {:#x}", length, at);
    if (use == GuestUse::Write && !r->writable) return fmt::format("{:#x} lies in {}, which is read-only", at, r->name);
    at = r->end();
  }
  return std::nullopt;
}

GuestMemory::String16 GuestMemory::string16(std::uint64_t address, std::uint64_t maxCharacters) const {
  if (address % 2 != 0) return {0, fmt::format("{:#x} is not aligned for CHAR16", address)};
  for (std::uint64_t n = 0; n < maxCharacters; n++) {
    const std::uint64_t at = address + 2 * n;
    if (auto problem = problemWith(at, 2, GuestUse::Read))
      return {0, n == 0 ? *problem : fmt::format("no terminator before guest memory ends at {:#x}", at)};
    std::uint16_t c;
    std::memcpy(&c, reinterpret_cast<const void *>(at), sizeof c);
    if (c == 0) return {n, std::nullopt};
  }
  return {0, fmt::format("no terminator within {} characters", maxCharacters)};
}

}  // namespace model
