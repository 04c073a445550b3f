/*
 * Models the register file and the handshake for the PMIC bus. Nothing runs on a timer: a due
 * grant is applied by settle() when a register is read, the semaphore written or ownership
 * queried, but is dated to the moment it fell due. Ownership periods decide which of the unit's
 * own bus windows count as used, and those windows in turn delay grants.
 */
#include "model/devices/power_unit.h"

#include <limits>

namespace model {
namespace {
// End of an ownership period that is still running; giving the bus back overwrites it.
constexpr Nanoseconds kOpen = std::numeric_limits<Nanoseconds>::max();
}

PowerUnit::PowerUnit(const PowerUnitConfig &config, const Clock &clock)
    : clock_(clock),
      grantLatency_(config.grantLatency),
      busUsage_(config.busUsage),
      registers_(config.registers),
      stuckAtOne_(config.stuckAtOne) {
  // Ownership left from boot has a period but no entry in requests_.
  if (const auto it = registers_.find(kRegPmicBusSemaphore); it != registers_.end() && (it->second & kSemaphoreOwned))
    ownership_.push_back({0, kOpen});
}

bool PowerUnit::ownedThroughout(Nanoseconds start, Nanoseconds end) {
  settle();
  for (const auto &o : ownership_)
    if (start >= o.start && end <= o.end) return true;
  return false;
}

bool PowerUnit::ownedAt(Nanoseconds at) const {
  for (const auto &o : ownership_)
    if (at >= o.start && at < o.end) return true;
  return false;
}

// The first moment from `from` on at which the power unit is off the bus.
Nanoseconds PowerUnit::firstFreeMoment(Nanoseconds from) const {
  // The windows may be in any order, so passes repeat until one moves nothing. From 150 with
  // windows 300..400 and 100..300, the first pass reaches 300 and the second 400.
  Nanoseconds t = from;
  for (bool moved = true; moved;) {
    moved = false;
    for (const auto &w : busUsage_)
      if (t >= w.start && t < w.end && windowUsed(w)) {
        t = w.end;
        moved = true;
      }
  }
  return t;
}

void PowerUnit::settle() {
  if (!requestedAt_ || !grantLatency_) return;
  // A request at 1000 with latency 20000 is granted at 21000, or at the end of a used window
  // covering that moment, however late this runs.
  const Nanoseconds grant = firstFreeMoment(*requestedAt_ + *grantLatency_);
  if (clock_.now() < grant) return;
  std::uint32_t &semaphore = registers_[kRegPmicBusSemaphore];
  semaphore = (semaphore | kSemaphoreOwned) & ~kSemaphoreRequest;
  ownership_.push_back({grant, kOpen});
  if (!requests_.empty()) requests_.back().granted = grant;
  requestedAt_.reset();
}

std::uint32_t PowerUnit::value(std::uint32_t reg) {
  settle();
  const auto it = registers_.find(reg);
  return it == registers_.end() ? 0 : it->second;
}

bool PowerUnit::driverOwnsBus() { return (value(kRegPmicBusSemaphore) & kSemaphoreOwned) != 0; }

std::uint32_t PowerUnit::readRegister(std::uint32_t reg) {
  const auto stuck = stuckAtOne_.find(reg);
  const std::uint32_t read = value(reg) | (stuck == stuckAtOne_.end() ? 0 : stuck->second);
  // Recorded with the stuck bits included, as the driver saw it.
  if (reg == kRegPmicBusConfig && !firstConfigRead_) firstConfigRead_ = read;
  return read;
}

void PowerUnit::writeRegister(std::uint32_t reg, std::uint32_t written) {
  if (reg != kRegPmicBusSemaphore) {
    registers_[reg] = written;
    return;
  }
  // A grant already due must be applied first, or this write would treat an owned bus as a pending
  // request.
  settle();
  std::uint32_t &semaphore = registers_[kRegPmicBusSemaphore];
  const bool owned = (semaphore & kSemaphoreOwned) != 0;
  // Only the grant sets the owned bit; the driver can only clear it.
  const bool keepOwned = owned && (written & kSemaphoreOwned) != 0;
  const Nanoseconds now = clock_.now();
  if (owned && !keepOwned && !ownership_.empty()) {
    ownership_.back().end = now;
    if (!requests_.empty() && requests_.back().granted && !requests_.back().ended) requests_.back().ended = now;
  }
  // While the bus is owned, writing 3 keeps it and drops the request bit; writing 2 gives it back
  // and files a new request at once.
  const bool request = (written & kSemaphoreRequest) != 0 && !keepOwned;
  // Repeating the request bit while one is pending keeps the original request time.
  if (request && !requestedAt_) {
    requestedAt_ = now;
    requests_.push_back({now, std::nullopt, std::nullopt});
  }
  if (!request && requestedAt_) {
    requestedAt_.reset();
    requests_.back().ended = now;
  }
  semaphore = (written & ~(kSemaphoreOwned | kSemaphoreRequest)) | (keepOwned ? kSemaphoreOwned : 0) |
              (request ? kSemaphoreRequest : 0);
}

std::vector<BusWindow> PowerUnit::windowsUsed() const {
  std::vector<BusWindow> used;
  for (const auto &w : busUsage_)
    if (w.start <= clock_.now() && windowUsed(w)) used.push_back(w);
  return used;
}

bool PowerUnit::usesBusBetween(Nanoseconds start, Nanoseconds end) const {
  for (const auto &w : busUsage_)
    if (w.start < end && start < w.end && windowUsed(w)) return true;
  return false;
}

}  // namespace model
