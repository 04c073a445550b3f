/*
 * Tests guest addresses against the list of regions and gives the reason for a refusal as text,
 * where an empty optional means no objection. Both checks look the start address up with
 * regionOf() and then stay inside that one region.
 */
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
  const GuestRegion *r = regionOf(address);
  if (r == nullptr) return fmt::format("{:#x} lies in no guest memory", address);
  // regionOf() has put the address below end(), so this difference cannot wrap as address + length
  // could. In a region ending at 0x2000, 16 bytes at 0x1FF0 pass and 17 do not.
  if (length > r->end() - address)
    return fmt::format("its {} bytes run out of {} at {:#x}", length, r->name, r->end());
  if (use == GuestUse::Write && !r->writable) return fmt::format("{:#x} lies in {}, which is read-only", address, r->name);
  return std::nullopt;
}

GuestMemory::String16 GuestMemory::string16(std::uint64_t address, std::uint64_t maxCharacters) const {
  if (address % 2 != 0) return {0, fmt::format("{:#x} is not aligned for CHAR16", address)};
  const GuestRegion *r = regionOf(address);
  if (r == nullptr) return {0, fmt::format("{:#x} lies in no guest memory", address)};
  for (std::uint64_t n = 0; n < maxCharacters; n++) {
    const std::uint64_t at = address + 2 * n;
    // Comes before each load, so an unterminated string stops at the region's end.
    if (r->end() - at < 2) return {0, fmt::format("no terminator before {} ends at {:#x}", r->name, r->end())};
    std::uint16_t c;
    std::memcpy(&c, reinterpret_cast<const void *>(at), sizeof c);
    if (c == 0) return {n, std::nullopt};
  }
  return {0, fmt::format("no terminator within {} characters", maxCharacters)};
}

}  // namespace model
