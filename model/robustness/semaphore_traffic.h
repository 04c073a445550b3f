// The PMIC bus semaphore judged by the traffic on bus 6 and by the power
// unit's own record of each request, not by one look at its register.
#pragma once
#include <optional>
#include <span>

#include "model/devices/power_unit.h"
#include "model/robustness/oracles.h"

namespace model {

// The driver's own wait for a grant: 3000 passes of 10 us of timer time. A
// request that ended at least this long after it was made was waited out.
inline constexpr Nanoseconds kSemaphoreTimeout = 30'000'000;

// On a platform that needs the semaphore (bit 8 of register 0x104 as the
// driver first read it, or as it stands when the driver never read it),
// every segment on bus 6 lies inside one period of the driver's ownership,
// from its START to its end, unless the last request before it was waited
// out ungranted. A segment that the controller still carries out after the
// driver gave the bus back (commands left in its FIFO) breaks it as well.
// Excused: a segment whose last semaphore reading before it showed the owned
// bit only through a garbled answer. The driver's rule goes by that bit (set:
// a caller holds the bus; a grant in its wait), and nothing it read could
// tell the garbled bit from ownership that earlier firmware left standing.
std::optional<Violation> checkBusOwnership(PowerUnit &unit, std::span<const I2cTransaction> segments,
                                           std::span<const SemaphoreReading> readings = {});

// After an operation: the driver neither owns the bus nor leaves a request
// standing. A bit already set before the boot is the platform's, as long as
// the driver never made a request of its own.
std::optional<Violation> checkSemaphoreGivenBack(PowerUnit &unit, std::uint32_t beforeBoot);

}  // namespace model
