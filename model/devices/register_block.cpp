/*
 * Serves partial-width accesses from a sparse map of 32-bit registers: read and write both align
 * the offset down to a multiple of 4 and take the byte position from its low two bits.
 */
#include "model/devices/register_block.h"

namespace model {

std::uint32_t RegisterBlock::value(std::uint64_t offset) const {
  const auto it = registers_.find(offset);
  // A lookup with find adds no entry for an unwritten register.
  return it == registers_.end() ? 0 : it->second;
}

std::uint32_t RegisterBlock::read(std::uint64_t offset, unsigned width) {
  const unsigned shift = static_cast<unsigned>(offset & 3) * 8;
  return (value(offset & ~std::uint64_t{3}) >> shift) & widthMask(width);
}

void RegisterBlock::write(std::uint64_t offset, unsigned width, std::uint32_t value) {
  const std::uint64_t reg = offset & ~std::uint64_t{3};
  const unsigned shift = static_cast<unsigned>(offset & 3) * 8;
  const std::uint32_t lanes = widthMask(width) << shift;
  // Bits outside the lanes keep their stored value. At offset 5 the shift is 8, so a width mask of
  // 0xFF replaces bits 15..8 of register 4.
  registers_[reg] = (this->value(reg) & ~lanes) | ((value << shift) & lanes);
}

AccessTarget RegisterBlock::describe(std::uint64_t offset) const {
  const auto it = naming_.registers.find(offset);
  return {naming_.device, it == naming_.registers.end() ? "" : it->second};
}

}  // namespace model
