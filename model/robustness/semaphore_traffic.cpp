/*
 * Compares I2C segments with the semaphore record kept by the power unit, and reports the first
 * one on the PMIC bus that ran without ownership and without an excuse. A separate check looks at
 * the semaphore register's final state for a request or ownership left behind. Both draw on the
 * unit's request log.
 */
#include "model/robustness/semaphore_traffic.h"

#include <fmt/format.h>

#include "i2c/i2c_register_access.h"

namespace model {

namespace {
constexpr std::uint32_t kNeedsSemaphore = 0x100;

// The scan keeps the last match, so requests must be in time order; a newer request still pending
// cancels the excuse of an earlier timed-out one.
bool waitedOutBefore(const std::vector<SemaphoreRequest> &requests, Nanoseconds at) {
  const SemaphoreRequest *last = nullptr;
  for (const auto &request : requests)
    if (request.requested <= at) last = &request;
  return last && last->ended && *last->ended <= at && *last->ended - last->requested >= kSemaphoreTimeout;
}

// Excuses a segment when the latest reading up to its start showed ownership through a garbled
// answer; a later sound reading ends the excuse.
bool misledByGarbledOwnership(std::span<const SemaphoreReading> readings, Nanoseconds at) {
  const SemaphoreReading *last = nullptr;
  for (const auto &reading : readings)
    if (reading.at <= at) last = &reading;
  return last && last->ownedFlippedIn;
}
}  // namespace

std::optional<Violation> checkBusOwnership(PowerUnit &unit, std::span<const I2cTransaction> segments,
                                           std::span<const SemaphoreReading> readings) {
  // The first configuration read decides; the register's present value stands in when there was
  // none.
  const std::uint32_t config = unit.firstConfigRead().value_or(unit.value(PowerUnit::kRegPmicBusConfig));
  if ((config & kNeedsSemaphore) == 0) return std::nullopt;
  for (const auto &segment : segments) {
    if (segment.bus != PMIC_I2C_BUS || unit.ownedThroughout(segment.start, segment.end)) continue;
    if (waitedOutBefore(unit.requests(), segment.start)) continue;
    if (misledByGarbledOwnership(readings, segment.start)) continue;
    std::string last = "no request before it";
    for (const auto &r : unit.requests())
      if (r.requested <= segment.start)
        last = fmt::format("the last request made at {} ns, granted {}, ended {}", r.requested,
                           r.granted ? fmt::format("at {} ns", *r.granted) : "never",
                           r.ended ? fmt::format("at {} ns", *r.ended) : "not yet");
    return Violation{"semaphore", fmt::format("bus 6 {} of device {:#x} from {} to {} ns without owning the PMIC bus; {}",
                                              segment.read ? "read" : "write", segment.address, segment.start,
                                              segment.end, last)};
  }
  return std::nullopt;
}

std::optional<Violation> checkSemaphoreGivenBack(PowerUnit &unit, std::uint32_t beforeBoot) {
  const std::uint32_t mask = PowerUnit::kSemaphoreOwned | PowerUnit::kSemaphoreRequest;
  const std::uint32_t now = unit.value(PowerUnit::kRegPmicBusSemaphore) & mask;
  // Bits left from before boot are tolerated until a request is logged; after that, any bit still
  // set counts as the driver's.
  const bool driversOwn = (now & ~beforeBoot) != 0 || (now != 0 && !unit.requests().empty());
  if (!driversOwn) return std::nullopt;
  if (now & PowerUnit::kSemaphoreOwned) return Violation{"semaphore", "the driver still owns the PMIC bus"};
  return Violation{"semaphore", "a request for the PMIC bus is left standing"};
}

}  // namespace model
