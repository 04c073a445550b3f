// What must hold after every run, whatever the firmware, the hardware or a
// fault did: the checks a fuzzed input or a fault-injected run is judged by.
// Each check returns the first violation it finds.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/core/trace.h"
#include "model/platform.h"
#include "model/scenario/scenario_pmic_calls.h"

namespace model {

// Every operation, the boot or a PMIC call, returns within this much virtual
// time under any single fault, or requests the platform reset that ends it,
// plus the time it spent waiting for the PMIC bus semaphore, at most
// kSemaphoreWaitAllowance per request: a register sequence whose every
// transaction must first wait for a slow semaphore, or wait out one that is
// never granted and then go ahead, is prescribed. A grant that comes at once
// earns next to nothing, so a wait made long by something else is still caught.
inline constexpr Nanoseconds kOperationBound = 1'000'000'000;
// The base bound of one operation of the PMIC type's table: kOperationBound,
// except where a prescribed sequence of single transactions cannot end
// within it even without a semaphore wait (see oracles.cpp).
Nanoseconds operationBound(UINT8 pmicType, std::string_view operation);
// The most one request can cost: the driver's semaphore wait, 3000 passes
// of 10 us, 36.6 ms with the accesses of each pass, rounded up.
inline constexpr Nanoseconds kSemaphoreWaitAllowance = 40'000'000;

// Virtual time as every robustness report gives it: "1010.757 ms".
std::string milliseconds(Nanoseconds time);

struct Violation {
  std::string oracle;  // which check failed
  std::string detail;
};

// After the boot. `hobList` is the list the firmware handed over (its bytes
// as installed), `records` the boot's trace records.
std::optional<Violation> checkBoot(Platform &platform, EFI_STATUS status, std::span<const std::uint8_t> hobList,
                                   std::span<const TraceRecord> records);

// What an operation is judged by besides its trace.
// An answer the driver got to a read of the PMIC bus semaphore register.
struct SemaphoreReading {
  Nanoseconds at = 0;
  bool ownedFlippedIn = false;  // the owned bit read set only because the answer was garbled
};

struct OperationEvidence {
  std::uint32_t semaphoreBeforeBoot = 0;     // register 0x10E as the platform left it
  std::span<const I2cTransaction> wire;      // every segment of the operation, on every bus
  std::string_view operation = {};           // the slot's name
  const PmicOutcome *outcome = nullptr;      // what it returned and stored
  bool madeAccesses = false;                 // it reached the hardware at all
  std::uint64_t bytesTaken = 0;              // received bytes it took from the controllers
  std::uint64_t emptyReads = 0;              // data-register reads that found nothing received
  Nanoseconds begin = 0;                     // when the operation was called
  std::span<const SemaphoreReading> semaphoreReadings = {};  // the driver's readings of 0x10E
  std::span<const std::uint8_t> hobList = {};  // the list the firmware handed over
  std::uint64_t controllerGoneReads = 0;     // controller configuration reads that answered all ones
  const PmicCallRequest *call = nullptr;     // the call as made: its out-parameters' values passed in
};

// After a PMIC operation returned, `duration` after it was called.
std::optional<Violation> checkOperation(Platform &platform, Nanoseconds duration, Nanoseconds bound,
                                        const OperationEvidence &evidence);

}  // namespace model
