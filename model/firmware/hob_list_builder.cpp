/*
 * Builds a HOB list in memory one block at a time. Each method appends to the same buffer and
 * returns the builder for chaining; the caller must add the end marker itself, after the other
 * HOBs.
 */
#include "model/firmware/hob_list_builder.h"

#include <cstring>
#include <stdexcept>

namespace model {

void HobListBuilder::append(std::span<const std::uint8_t> bytes) {
  // No spare bytes after the list: a read past it must not find zeros there.
  auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(size_ + bytes.size());
  // The new buffer is allocated first, so a failed allocation leaves the old list intact.
  if (size_ != 0) std::memcpy(grown.get(), list_.get(), size_);
  if (!bytes.empty()) std::memcpy(grown.get() + size_, bytes.data(), bytes.size());
  list_ = std::move(grown);
  size_ += bytes.size();
}

static std::vector<std::uint8_t> header(std::uint16_t type, std::size_t length) {
  // The HOB header stores its length in 16 bits.
  if (length > 0xFFFF) throw std::length_error("HOB longer than 65535 bytes");
  EFI_HOB_GENERIC_HEADER h{type, static_cast<std::uint16_t>(length), 0};
  std::vector<std::uint8_t> out(sizeof h);
  std::memcpy(out.data(), &h, sizeof h);
  return out;
}

HobListBuilder &HobListBuilder::guidHob(const EFI_GUID &name, std::span<const std::uint8_t> data) {
  // Rounds up to a multiple of 8, so the next HOB stays aligned: 5 data bytes take 8, and the
  // recorded length is 24 + 8 = 32.
  const std::size_t padded = (data.size() + 7) & ~std::size_t{7};
  std::vector<std::uint8_t> hob = header(EFI_HOB_TYPE_GUID_EXTENSION, sizeof(EFI_HOB_GUID_TYPE) + padded);
  const auto *nameBytes = reinterpret_cast<const std::uint8_t *>(&name);
  hob.insert(hob.end(), nameBytes, nameBytes + sizeof name);
  hob.insert(hob.end(), data.begin(), data.end());
  hob.resize(sizeof(EFI_HOB_GUID_TYPE) + padded, 0);
  append(hob);
  return *this;
}

// The body is not padded, unlike in guidHob.
HobListBuilder &HobListBuilder::otherHob(std::uint16_t type, std::span<const std::uint8_t> bodyAfterHeader) {
  std::vector<std::uint8_t> hob = header(type, sizeof(EFI_HOB_GENERIC_HEADER) + bodyAfterHeader.size());
  hob.insert(hob.end(), bodyAfterHeader.begin(), bodyAfterHeader.end());
  append(hob);
  return *this;
}

HobListBuilder &HobListBuilder::end() {
  append(header(EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof(EFI_HOB_GENERIC_HEADER)));
  return *this;
}

// Adds no header and checks nothing.
HobListBuilder &HobListBuilder::raw(std::span<const std::uint8_t> bytes) {
  append(bytes);
  return *this;
}

}  // namespace model
