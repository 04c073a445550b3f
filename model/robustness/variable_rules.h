// What the boot must do with its variables and the persistent-RAM HOB, worked
// out from what the firmware answered (the variable reads in the boot's
// trace) and the HOB list as handed over; every SetVariable the driver made
// is then judged against it.
#pragma once
#include <optional>
#include <span>

#include "model/core/trace.h"
#include "model/robustness/oracles.h"

namespace model {

// The persistent-RAM region the PRAM table must carry.
struct ExpectedPram {
  std::uint64_t base = 0;
  std::uint32_t size = 0;
};

// Each SetVariable: attributes 3; "Setup" only right after a complete read,
// whole, with only its selector byte changed to the override's; "PRAM_Conf"
// never; "PramBaseAddress" and "PramSize" exactly when and as the stored pair
// differs from the region in use; no other variable. `expected` receives
// the region the table must carry.
std::optional<Violation> checkVariableWrites(std::span<const TraceRecord> boot, std::span<const std::uint8_t> hobList,
                                             ExpectedPram &expected);

}  // namespace model
