#include "model/core/address_map.h"

#include <algorithm>
#include <limits>

namespace model {

AddressMap::AddressMap(Clock &clock, Trace &trace) : clock_(clock), trace_(trace) {}

void AddressMap::map(AddressSpace space, MappedDevice &device, Nanoseconds cost) {
  (space == AddressSpace::Memory ? memoryMappings_ : ioMappings_).push_back({&device, cost});
}

void AddressMap::setUnclaimedCost(AddressSpace space, Nanoseconds cost) {
  (space == AddressSpace::Memory ? unclaimedMemoryCost_ : unclaimedIoCost_) = cost;
}

void AddressMap::setCost(const MappedDevice &device, Nanoseconds cost) {
  for (auto *mappings : {&memoryMappings_, &ioMappings_})
    for (auto &m : *mappings)
      if (m.device == &device) m.cost = cost;
}

Nanoseconds AddressMap::unclaimedCost(AddressSpace space) const {
  return space == AddressSpace::Memory ? unclaimedMemoryCost_ : unclaimedIoCost_;
}

std::optional<AddressMap::Decoded> AddressMap::decode(AddressSpace space, std::uint64_t address) const {
  for (const auto &m : space == AddressSpace::Memory ? memoryMappings_ : ioMappings_) {
    if (auto w = m.device->window(); w && w->contains(address)) return Decoded{m.device, address - w->base, m.cost};
  }
  return std::nullopt;
}

std::optional<AccessClaim> AddressMap::claim(AddressSpace space, std::uint64_t address) const {
  if (const auto decoded = decode(space, address)) return AccessClaim{decoded->device, decoded->offset};
  return std::nullopt;
}

void TimedDevice::wake() {
  quietUntil_ = 0;
  if (map_ != nullptr) map_->earliestWake_ = 0;
}

void AddressMap::addTimed(TimedDevice &device) {
  device.map_ = this;
  timed_.push_back(&device);
  earliestWake_ = 0;
}

void AddressMap::stepTimedDevices() {
  const Nanoseconds now = clock_.now();
  Nanoseconds earliest = std::numeric_limits<Nanoseconds>::max();
  for (auto *device : timed_) {
    if (now >= device->quietUntil_) device->advanceTo(now);
    earliest = std::min(earliest, device->quietUntil_);
  }
  earliestWake_ = earliest;
}

void AddressMap::countUnmapped(const PrimitiveAccess &access) {
  if (unmapped_.count++ == 0) unmapped_.first = access;
}

// The access takes place at the current time; the clock then moves on by its cost.
std::uint32_t AddressMap::read(AddressSpace space, unsigned width, std::uint64_t address) {
  catchUp();
  const Nanoseconds at = clock_.now();
  const auto decoded = decode(space, address);
  const std::uint32_t value = decoded ? decoded->device->read(decoded->offset, width) & widthMask(width) : widthMask(width);
  const auto kind = space == AddressSpace::Memory ? AccessKind::MmioRead : AccessKind::PortIn;
  if (!decoded) countUnmapped(PrimitiveAccess{kind, width, address, value, true});
  trace_.record(at, PrimitiveAccess{kind, width, address, value, !decoded});
  clock_.advance(decoded ? decoded->cost : unclaimedCost(space));
  return value;
}

void AddressMap::write(AddressSpace space, unsigned width, std::uint64_t address, std::uint32_t value) {
  catchUp();
  const Nanoseconds at = clock_.now();
  const auto decoded = decode(space, address);
  value &= widthMask(width);
  const auto kind = space == AddressSpace::Memory ? AccessKind::MmioWrite : AccessKind::PortOut;
  if (!decoded) countUnmapped(PrimitiveAccess{kind, width, address, value, true});
  trace_.record(at, PrimitiveAccess{kind, width, address, value, !decoded});
  if (decoded) decoded->device->write(decoded->offset, width, value);
  clock_.advance(decoded ? decoded->cost : unclaimedCost(space));
}

}  // namespace model
