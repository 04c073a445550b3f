#include "model/devices/pci.h"

namespace model {

namespace {

PciLocation locationOf(std::uint64_t offset) {
  return {static_cast<std::uint8_t>(offset >> 20), static_cast<std::uint8_t>((offset >> 15) & 0x1F),
          static_cast<std::uint8_t>((offset >> 12) & 0x7)};
}

}  // namespace

std::string headerRegisterName(std::uint32_t offset) {
  switch (offset) {
    case 0x00: return "identifier";
    case 0x04: return "command";
    case 0x08: return "class and revision";
    case 0x10: return "BAR0";
    case 0x14: return "BAR1";
    default: return "";
  }
}

PciFunction *ConfigSpace::find(std::uint64_t offset) const {
  const auto it = functions_.find(locationOf(offset));
  return it == functions_.end() ? nullptr : it->second;
}

AccessTarget ConfigSpace::describe(std::uint64_t offset) const {
  const PciFunction *function = find(offset);
  if (!function) return {"no function", ""};
  return {names_.at(locationOf(offset)), function->registerName(static_cast<std::uint32_t>(offset & 0xFFC))};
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
