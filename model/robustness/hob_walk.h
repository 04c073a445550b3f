// The HOB search as the PI rules state it, written apart from the driver's,
// so that a judge can say which HOB the driver had to take: the walk starts
// at the list's first HOB, ends at the end HOB, and takes the first GUID HOB
// with the wanted name. A list that a walk would leave (past the bytes
// handed over or the end the hand-off HOB states, a length that cannot hold
// a header or breaks the 8-byte alignment) holds nothing from there on.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "uefi/base_types.h"

namespace model {

struct FoundHob {
  std::size_t offset;  // of the HOB's header in the list
  std::size_t dataSize;  // bytes of data after its 24-byte GUID header
};

std::optional<FoundHob> firstGuidHob(std::span<const std::uint8_t> list, const EFI_GUID &name);

// The first GUID HOB of that name, when its data holds `needed` bytes; none
// when the first one is too short (the driver reads no field of it then).
std::optional<FoundHob> firstGuidHobHolding(std::span<const std::uint8_t> list, const EFI_GUID &name,
                                            std::size_t needed);

}  // namespace model
