/*
 * Routes configuration-space accesses to PCI functions. An offset is split into a key (bus,
 * device, function) that selects a slot and a dword-aligned register within it; reads, writes and
 * trace descriptions share the same lookup. Functions see whole dwords, so narrower accesses are
 * shifted and masked here.
 */
#include "model/devices/pci.h"

#include <algorithm>

namespace model {

namespace {

// Device 24, function 1 on bus 0 has key 0xC1 and so starts at offset 0xC1000.
std::uint32_t keyOf(std::uint64_t offset) { return static_cast<std::uint32_t>(offset >> 12) & 0xFFFF; }

std::uint32_t keyOf(PciLocation l) {
  return std::uint32_t{l.bus} << 8 | std::uint32_t{l.device & 0x1Fu} << 3 | (l.function & 0x7u);
}

constexpr auto before = [](const auto &slot, std::uint32_t key) { return slot.key < key; };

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

// Keeps the slots sorted by key, as the binary search needs; adding at an occupied location
// replaces that function. Only a pointer is stored, so the function must outlive its use here.
void ConfigSpace::add(PciLocation location, PciFunction &function, std::string name) {
  const std::uint32_t key = keyOf(location);
  const auto at = std::lower_bound(slots_.begin(), slots_.end(), key, before);
  if (at != slots_.end() && at->key == key) *at = {key, &function, std::move(name)};
  else slots_.insert(at, {key, &function, std::move(name)});
  last_ = nullptr;  // the slots may have moved
}

// A miss returns null and leaves the remembered slot alone.
const ConfigSpace::Slot *ConfigSpace::find(std::uint64_t offset) const {
  const std::uint32_t key = keyOf(offset);
  if (last_ != nullptr && last_->key == key) return last_;
  const auto at = std::lower_bound(slots_.begin(), slots_.end(), key, before);
  if (at == slots_.end() || at->key != key) return nullptr;
  last_ = &*at;
  return last_;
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
  // A 16-bit read at offset 2 takes register 0 and shifts by 16, so 0x0F1A0001 yields 0x0F1A.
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
  // Merges the written lanes into the current dword: a byte write at offset 5 replaces only bits
  // 15..8 of register 4.
  function->writeConfig(reg, (function->readConfig(reg) & ~lanes) | ((value << shift) & lanes));
}

}  // namespace model
