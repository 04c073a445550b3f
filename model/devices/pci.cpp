#include "model/devices/pci.h"

#include <algorithm>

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

void ConfigSpace::add(PciLocation location, PciFunction &function, std::string name) {
  const auto at = std::lower_bound(slots_.begin(), slots_.end(), location,
                                   [](const Slot &s, const PciLocation &l) { return s.location < l; });
  if (at != slots_.end() && at->location == location) *at = {location, &function, std::move(name)};
  else slots_.insert(at, {location, &function, std::move(name)});
}

const ConfigSpace::Slot *ConfigSpace::find(std::uint64_t offset) const {
  const PciLocation location = locationOf(offset);
  const auto at = std::lower_bound(slots_.begin(), slots_.end(), location,
                                   [](const Slot &s, const PciLocation &l) { return s.location < l; });
  return at != slots_.end() && at->location == location ? &*at : nullptr;
}

AccessTarget ConfigSpace::describe(std::uint64_t offset) const {
  const Slot *slot = find(offset);
  if (!slot) return {"no function", ""};
  return {slot->name, slot->function->registerName(static_cast<std::uint32_t>(offset & 0xFFC))};
}

std::uint32_t ConfigSpace::read(std::uint64_t offset, unsigned width) {
  const Slot *slot = find(offset);
  if (!slot) return 0xFFFFFFFF;
  PciFunction *function = slot->function;
  const auto reg = static_cast<std::uint32_t>(offset & 0xFFC);
  const unsigned shift = static_cast<unsigned>(offset & 3) * 8;
  return (function->readConfig(reg) >> shift) & widthMask(width);
}

void ConfigSpace::write(std::uint64_t offset, unsigned width, std::uint32_t value) {
  const Slot *slot = find(offset);
  if (!slot) return;
  PciFunction *function = slot->function;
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
