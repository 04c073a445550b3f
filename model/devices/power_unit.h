// The SoC's power unit behind sideband port 4: a file of 32-bit registers,
// among them 0x104 (bit 8: bus 6 needs the semaphore) and the PMIC bus
// semaphore 0x10E (bit 1 request, bit 0 owned by the driver).
//
// A request (bit 1 written as 1) is granted `grantLatency` later, or never;
// never while the power unit's own firmware is on bus 6. The grant sets bit 0
// and clears bit 1. Writing bit 0 as 0 gives the bus back; writing bit 1 as 0
// withdraws a pending request. The power unit uses bus 6 in its configured
// windows, except those that begin while the driver owns the bus.
//
// Fault: bits stuck at one in a register's answers (a garbled mailbox answer,
// a bit the unit's firmware keeps setting) read as 1 whatever the register
// holds; what the register holds, and so what the unit does, is unchanged.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "model/core/clock.h"
#include "model/devices/i2c_bus.h"
#include "model/devices/sideband_mailbox.h"

namespace model {

struct BusWindow {
  Nanoseconds start;
  Nanoseconds end;
};

// One request for the PMIC bus: when the driver made it, when the power unit
// granted it, and when it ended (withdrawn ungranted, or the bus given back).
struct SemaphoreRequest {
  Nanoseconds requested;
  std::optional<Nanoseconds> granted;
  std::optional<Nanoseconds> ended;
};

struct PowerUnitConfig {
  std::map<std::uint32_t, std::uint32_t> registers;        // initial values; others read 0
  std::optional<Nanoseconds> grantLatency = Nanoseconds{20'000};  // nullopt: never granted
  std::vector<BusWindow> busUsage;                         // the power unit's own use of bus 6
  std::map<std::uint32_t, std::uint32_t> stuckAtOne;       // per register, the bits its reads answer as 1
};

class PowerUnit final : public SidebandUnit, public OtherBusMaster {
 public:
  static constexpr std::uint32_t kRegPmicBusConfig = 0x104;
  static constexpr std::uint32_t kRegPmicBusSemaphore = 0x10E;
  static constexpr std::uint32_t kSemaphoreOwned = 0x1;
  static constexpr std::uint32_t kSemaphoreRequest = 0x2;

  PowerUnit(const PowerUnitConfig &config, const Clock &clock);

  std::uint32_t readRegister(std::uint32_t reg) override;
  void writeRegister(std::uint32_t reg, std::uint32_t value) override;
  [[nodiscard]] bool usesBusBetween(Nanoseconds start, Nanoseconds end) const override;

  // Side interface.
  [[nodiscard]] std::uint32_t value(std::uint32_t reg);
  void set(std::uint32_t reg, std::uint32_t value) { registers_[reg] = value; }
  // For requests made from now on (a pending one keeps its request time).
  void setGrantLatency(std::optional<Nanoseconds> latency) { grantLatency_ = latency; }
  void setBusUsage(std::vector<BusWindow> windows) { busUsage_ = std::move(windows); }
  void setStuckAtOne(std::map<std::uint32_t, std::uint32_t> bits) { stuckAtOne_ = std::move(bits); }
  // The windows in which the power unit's firmware was on bus 6 (those that
  // began while the driver owned the bus it skipped), as far as now.
  [[nodiscard]] std::vector<BusWindow> windowsUsed() const;
  [[nodiscard]] bool driverOwnsBus();
  // The driver owned the bus from `start` to `end` without a break (a bit 0
  // left set before the boot counts as ownership from time 0).
  [[nodiscard]] bool ownedThroughout(Nanoseconds start, Nanoseconds end);
  // Every request the driver made, in order.
  [[nodiscard]] const std::vector<SemaphoreRequest> &requests() {
    settle();
    return requests_;
  }
  // The first reading of register 0x104 through the sideband port: what the
  // driver learnt about the platform's need of the semaphore.
  [[nodiscard]] std::optional<std::uint32_t> firstConfigRead() const { return firstConfigRead_; }

 private:
  void settle();  // applies a grant that is due by now
  [[nodiscard]] bool ownedAt(Nanoseconds at) const;
  [[nodiscard]] bool windowUsed(const BusWindow &window) const { return !ownedAt(window.start); }
  [[nodiscard]] Nanoseconds firstFreeMoment(Nanoseconds from) const;

  const Clock &clock_;
  std::optional<Nanoseconds> grantLatency_;
  std::vector<BusWindow> busUsage_;
  std::map<std::uint32_t, std::uint32_t> registers_;
  std::map<std::uint32_t, std::uint32_t> stuckAtOne_;
  std::optional<Nanoseconds> requestedAt_;
  std::vector<BusWindow> ownership_;  // the driver's periods of ownership; the last may be open
  std::vector<SemaphoreRequest> requests_;
  std::optional<std::uint32_t> firstConfigRead_;
};

}  // namespace model
