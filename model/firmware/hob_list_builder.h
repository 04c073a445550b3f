// Builds a HOB list as the earlier boot phase hands it over: GUID HOBs, HOBs
// of other types, the end HOB, or raw bytes for a malformed list. The list
// lives in a heap block of exactly its size, 8-byte aligned, so that under
// AddressSanitizer a read past its last byte is reported. The block moves
// with every append; start() is stable once the list is complete.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "uefi/hob.h"

namespace model {

class HobListBuilder {
 public:
  // A GUID-extension HOB; the data is padded to a multiple of 8 bytes.
  HobListBuilder &guidHob(const EFI_GUID &name, std::span<const std::uint8_t> data);
  // A HOB of any type, its HobLength the given total length (header included).
  HobListBuilder &otherHob(std::uint16_t type, std::span<const std::uint8_t> bodyAfterHeader);
  HobListBuilder &end();
  // Appends raw bytes as they are: a list that need not be well formed.
  HobListBuilder &raw(std::span<const std::uint8_t> bytes);

  [[nodiscard]] void *start() { return list_.get(); }
  [[nodiscard]] std::span<const std::uint8_t> bytes() const { return {list_.get(), size_}; }

 private:
  void append(std::span<const std::uint8_t> bytes);
  std::unique_ptr<std::uint8_t[]> list_;  // exactly size_ bytes
  std::size_t size_ = 0;
};

}  // namespace model
