/*
 * Turns the device windows of each address space into a sorted list of routes that do not overlap,
 * and sends accesses along it. An access first steps the timed devices that are due, then finds
 * its route, reaches the device, is recorded and moves the clock on. The routes are a cache: a new
 * mapping, a changed cost or a moved window marks both spaces stale, and the next lookup in a
 * space rebuilds its list.
 */
#include "model/core/address_map.h"

#include <algorithm>
#include <limits>

namespace model {

AddressMap::AddressMap(Clock &clock, Trace &trace) : clock_(clock), trace_(trace) {
  memory_.unclaimedCost = AccessCosts{}.mmio;
  io_.unclaimedCost = AccessCosts{}.port;
}

void AddressMap::map(AddressSpace space, MappedDevice &device, Nanoseconds cost) {
  spaceOf(space).mappings.push_back({&device, cost});
  windowsMoved();
}

void AddressMap::setUnclaimedCost(AddressSpace space, Nanoseconds cost) { spaceOf(space).unclaimedCost = cost; }

void AddressMap::setCost(const MappedDevice &device, Nanoseconds cost) {
  for (Space *space : {&memory_, &io_})
    for (auto &m : space->mappings)
      if (m.device == &device) m.cost = cost;
  // Each route carries a copy of its mapping's cost, so the new cost counts only once the routes
  // are rebuilt.
  windowsMoved();
}

void AddressMap::watch(WindowSource &source) { source.map_ = this; }

void WindowSource::windowMoved() {
  if (map_ != nullptr) map_->windowsMoved();
}

void AddressMap::windowsMoved() {
  for (Space *space : {&memory_, &io_}) {
    space->stale = true;
    // decode tries this pointer without looking at the stale flag; left set, it would keep sending
    // accesses to the window's old place.
    space->last = nullptr;
  }
}

// Cuts the space at every window's ends; each piece goes to the first
// mapping whose window holds it, and neighbouring pieces of one window join.
// A window reaching the top of the address space ends one byte short of it.
void AddressMap::route(Space &space) {
  struct Placed {
    const Mapping *mapping;
    Window window;
    std::uint64_t end;
  };
  std::vector<Placed> placed;
  std::vector<std::uint64_t> cuts;
  for (const auto &m : space.mappings) {
    const auto w = m.device->window();
    if (!w || w->size == 0) continue;
    // Clamping the size keeps the sum from wrapping: base 0xFFFFFFFFFFFFF000 with size 0x2000 ends
    // at 0xFFFFFFFFFFFFFFFF.
    const std::uint64_t end = w->base + std::min(w->size, std::numeric_limits<std::uint64_t>::max() - w->base);
    placed.push_back({&m, *w, end});
    cuts.push_back(w->base);
    cuts.push_back(end);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  space.routes.clear();
  // With A at [0x100, 0x200) mapped before B at [0x180, 0x300), the cuts are 0x100, 0x180, 0x200
  // and 0x300, and the pieces go to A, A and B. The routes are then A [0x100, 0x200) and B [0x200,
  // 0x300), the latter still with base 0x180 so that B's offsets stay right.
  for (std::size_t i = 0; i + 1 < cuts.size(); i++) {
    const auto owner = std::find_if(placed.begin(), placed.end(),
                                    [&](const Placed &p) { return cuts[i] >= p.window.base && cuts[i] < p.end; });
    if (owner == placed.end()) continue;
    auto &routes = space.routes;
    if (!routes.empty() && routes.back().high == cuts[i] && routes.back().device == owner->mapping->device &&
        routes.back().base == owner->window.base) {
      routes.back().high = cuts[i + 1];
      continue;
    }
    routes.push_back({cuts[i], cuts[i + 1], owner->mapping->device, owner->window.base, owner->mapping->cost});
  }
  space.stale = false;
  space.last = nullptr;
}

const AddressMap::Route *AddressMap::search(Space &space, std::uint64_t address) {
  if (space.stale) route(space);
  // Finds the first route that starts above the address; only the one before it can hold the
  // address, and its high end must be checked because there may be gaps between routes.
  const auto after = std::upper_bound(space.routes.begin(), space.routes.end(), address,
                                      [](std::uint64_t a, const Route &r) { return a < r.low; });
  if (after == space.routes.begin() || address >= std::prev(after)->high) return nullptr;
  space.last = &*std::prev(after);
  return space.last;
}

std::optional<AccessClaim> AddressMap::claim(AddressSpace space, std::uint64_t address) const {
  if (const Route *r = decode(space, address)) return AccessClaim{r->device, address - r->base};
  return std::nullopt;
}

void TimedDevice::wake() {
  // Both values must drop to 0: the map's lets the next catchUp through, and the device's own
  // makes the step reach this device.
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
    // A device that leaves its quiet time in the past after advanceTo is stepped again at every
    // catch-up.
    if (now >= device->quietUntil_) device->advanceTo(now);
    earliest = std::min(earliest, device->quietUntil_);
  }
  earliestWake_ = earliest;
}

void AddressMap::countUnmapped(const PrimitiveAccess &access) {
  if (unmapped_.count++ == 0) unmapped_.first = access;
}

// The access takes place at the current time; the clock then moves on by its cost.
// The time of the access is read after the device's read, which cannot move the clock.
std::uint32_t AddressMap::read(AddressSpace space, unsigned width, std::uint64_t address) {
  catchUp();
  const Route *r = decode(space, address);
  if (r == nullptr) return readUnclaimed(space, width, address);
  const std::uint32_t value = r->device->read(address - r->base, width) & widthMask(width);
  trace_.record(clock_.now(), PrimitiveAccess{space == AddressSpace::Memory ? AccessKind::MmioRead : AccessKind::PortIn,
                                              width, address, value});
  clock_.advance(r->cost);
  return value;
}

std::uint32_t AddressMap::readUnclaimed(AddressSpace space, unsigned width, std::uint64_t address) {
  const PrimitiveAccess access{space == AddressSpace::Memory ? AccessKind::MmioRead : AccessKind::PortIn, width, address,
                               widthMask(width), true};
  countUnmapped(access);
  trace_.record(clock_.now(), PrimitiveAccess(access));
  clock_.advance(spaceOf(space).unclaimedCost);
  // An unclaimed read gives all ones in its width, 0xFF for 8 bits.
  return widthMask(width);
}

void AddressMap::write(AddressSpace space, unsigned width, std::uint64_t address, std::uint32_t value) {
  catchUp();
  const Nanoseconds at = clock_.now();
  const Route *r = decode(space, address);
  value &= widthMask(width);
  const auto kind = space == AddressSpace::Memory ? AccessKind::MmioWrite : AccessKind::PortOut;
  if (!r) countUnmapped(PrimitiveAccess{kind, width, address, value, true});
  // Recorded before the device acts, so anything the device itself records during the write
  // follows the access in the trace.
  trace_.record(at, PrimitiveAccess{kind, width, address, value, !r});
  // The cost is taken before the write: a write that moves a window drops the routes.
  const Nanoseconds cost = r ? r->cost : spaceOf(space).unclaimedCost;
  if (r) r->device->write(address - r->base, width, value);
  clock_.advance(cost);
}

}  // namespace model
