/*
 * Searches a HOB list held as raw bytes, copying each header out before using it. walkLimit first
 * settles how many bytes count, then firstGuidHob steps from header to header by HobLength inside
 * that limit. A malformed list gives the same empty result as a missing name.
 */
#include "model/robustness/hob_walk.h"

#include <cstring>

#include "uefi/hob.h"

namespace model {

namespace {
// Copies because `at` need not be aligned for T; the caller ensures that the whole T lies inside
// the list.
template <typename T>
T field(std::span<const std::uint8_t> list, std::size_t at) {
  T value;
  std::memcpy(&value, list.data() + at, sizeof value);
  return value;
}

// The bytes of the list a walk may read: those handed over, cut at the end
// the hand-off HOB states when the list starts with one.
std::size_t walkLimit(std::span<const std::uint8_t> list) {
  if (list.size() < sizeof(EFI_HOB_HANDOFF_INFO_TABLE)) return list.size();
  const auto handoff = field<EFI_HOB_HANDOFF_INFO_TABLE>(list, 0);
  if (handoff.Header.HobType != EFI_HOB_TYPE_HANDOFF || handoff.Header.HobLength < sizeof handoff) return list.size();
  const auto base = reinterpret_cast<std::uintptr_t>(list.data());
  // The stated end is an address and is taken as the end HOB's own, so its header is added: base
  // 0x1000 and end 0x1100 allow 0x108 bytes.
  const std::uint64_t end = handoff.EfiEndOfHobList + sizeof(EFI_HOB_GENERIC_HEADER);
  if (end < base) return 0;
  return std::min<std::uint64_t>(list.size(), end - base);
}
}  // namespace

std::optional<FoundHob> firstGuidHob(std::span<const std::uint8_t> list, const EFI_GUID &name) {
  const std::size_t limit = walkLimit(list);
  for (std::size_t at = 0; at + sizeof(EFI_HOB_GENERIC_HEADER) <= limit;) {
    const auto header = field<EFI_HOB_GENERIC_HEADER>(list, at);
    if (header.HobType == EFI_HOB_TYPE_END_OF_HOB_LIST) return std::nullopt;
    // A zero length would keep the walk at the same HOB forever.
    if (header.HobLength < sizeof header || header.HobLength % 8 != 0 || at + header.HobLength > limit)
      return std::nullopt;
    if (header.HobType == EFI_HOB_TYPE_GUID_EXTENSION) {
      if (header.HobLength < sizeof(EFI_HOB_GUID_TYPE)) return std::nullopt;
      if (std::memcmp(list.data() + at + offsetof(EFI_HOB_GUID_TYPE, Name), &name, sizeof name) == 0)
        return FoundHob{at, header.HobLength - sizeof(EFI_HOB_GUID_TYPE)};
    }
    at += header.HobLength;
  }
  return std::nullopt;
}

std::optional<FoundHob> firstGuidHobHolding(std::span<const std::uint8_t> list, const EFI_GUID &name,
                                            std::size_t needed) {
  const auto found = firstGuidHob(list, name);
  if (!found || found->dataSize < needed) return std::nullopt;
  return found;
}

}  // namespace model
