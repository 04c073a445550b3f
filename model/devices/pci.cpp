#include "model/devices/pci.h"

namespace model {

PciFunction *ConfigSpace::find(std::uint64_t offset) const {
  const PciLocation at{static_cast<std::uint8_t>(offset >> 20), static_cast<std::uint8_t>((offset >> 15) & 0x1F),
                       static_cast<std::uint8_t>((offset >> 12) & 0x7)};
  const auto it = functions_.find(at);
  return it == functions_.end() ? nullptr : it->second;
}

std::uint32_t ConfigSpace::read(std::uint64_t offset, unsigned width) {
  PciFunction *function = find(offset);
  if (!function) return 0xFFFFFFFF;
  const auto reg = static_cast<std::uint32_t>(offset & 0xFFC);
  const unsigned shift = static_cast<unsigned>(offset & 3) * 8;
  return (function->readConfig(reg) >> shift) & widthMask(width);
}

void ConfigSpace::write(std::uint64_t offset, unsigned width, std::uint32_t value) {
  PciFunction *function = find(offset);
  if (!function) return;
  const auto reg = static_cast<std::uint32_t>(offset & 0xFFC);
  if (width == 32) {
    function->writeConfig(reg, value);
    return;
  }
  const unsigned shift = static_cast<unsigned>(offset & 3) * 8;
  const std::uint32_t lanes = widthMask(width) << shift;
  function->writeConfig(reg, (function->readConfig(reg) & ~lanes) | ((value << shift) & lanes));
}

}  // namespace model
