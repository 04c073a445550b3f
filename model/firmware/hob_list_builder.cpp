#include "model/firmware/hob_list_builder.h"

#include <cstring>
#include <stdexcept>

namespace model {

void HobListBuilder::append(std::span<const std::uint8_t> bytes) {
  const std::size_t newSize = size_ + bytes.size();
  words_.resize((newSize + 7) / 8 + 1, 0);  // one spare zero word keeps reads of a short tail in bounds
  std::memcpy(reinterpret_cast<std::uint8_t *>(words_.data()) + size_, bytes.data(), bytes.size());
  size_ = newSize;
}

std::span<const std::uint8_t> HobListBuilder::bytes() const {
  return {reinterpret_cast<const std::uint8_t *>(words_.data()), size_};
}

static std::vector<std::uint8_t> header(std::uint16_t type, std::size_t length) {
  if (length > 0xFFFF) throw std::length_error("HOB longer than 65535 bytes");
  EFI_HOB_GENERIC_HEADER h{type, static_cast<std::uint16_t>(length), 0};
  std::vector<std::uint8_t> out(sizeof h);
  std::memcpy(out.data(), &h, sizeof h);
  return out;
}

HobListBuilder &HobListBuilder::guidHob(const EFI_GUID &name, std::span<const std::uint8_t> data) {
  const std::size_t padded = (data.size() + 7) & ~std::size_t{7};
  std::vector<std::uint8_t> hob = header(EFI_HOB_TYPE_GUID_EXTENSION, sizeof(EFI_HOB_GUID_TYPE) + padded);
  const auto *nameBytes = reinterpret_cast<const std::uint8_t *>(&name);
  hob.insert(hob.end(), nameBytes, nameBytes + sizeof name);
  hob.insert(hob.end(), data.begin(), data.end());
  hob.resize(sizeof(EFI_HOB_GUID_TYPE) + padded, 0);
  append(hob);
  return *this;
}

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

HobListBuilder &HobListBuilder::raw(std::span<const std::uint8_t> bytes) {
  append(bytes);
  return *this;
}

}  // namespace model
