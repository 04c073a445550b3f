// The one place that decides which fault a run meets. The injector
// (fault_injector.h) consults the plan at every fault point: each firmware
// call that can fail, each addressed I2C segment, each poll of an I2C
// controller's status registers, each PMIC bus semaphore request and each
// PM timer reading, each answer of the power unit's sideband port, each read
// of an I2C controller's configuration space after its identification and
// each byte an I2C device sends. A plan injects one fault, or two at once; a
// counting plan injects none and takes the census of the points a run
// passed, from which a sweep derives faulted runs.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/core/clock.h"
#include "uefi/base_types.h"

namespace model {

enum class FaultKind {
  FirmwareCall,         // the call fails with `status`
  I2cAddressNack,       // the device does not acknowledge its address
  I2cDataNack,          // the device does not acknowledge the first written byte
  ControllerPollStuck,  // the polled status register keeps this reading from then on
  SemaphoreNever,       // no request is granted from this one on
  SemaphoreLate,        // requests from this one on are granted after kLateGrant
  PmTimerStopped,       // the PM timer keeps this reading from then on
  SidebandBitFlip,      // this answer of the power unit comes with one bit flipped
  ConfigAllOnes,        // the controller's configuration space reads all ones from this read on
  I2cWrongByte,         // the device sends this byte with bit 0 flipped, its register unchanged
  I2cLateByte,          // the device stretches the clock kLateByte before this byte
  DecodingLost,         // the controller's memory decoding goes off before this operation
};
inline constexpr unsigned kFaultKindCount = 12;

// A byte this late comes after the driver's wait for a received byte
// (1024 x 2 us and the polls between) has given up on it.
inline constexpr Nanoseconds kLateByte = 10'000'000;

// A grant this late comes after the driver's semaphore wait (3000 x 10 us)
// has given up: it shows whether the time-out withdrew the request.
inline constexpr Nanoseconds kLateGrant = 40'000'000;

// The firmware services a plan can fail.
enum class FirmwareService { GetVariable, SetVariable, LocateProtocol, InstallAcpiTable, SetAcpiTable };

struct FaultPoint {
  FaultKind kind;
  std::uint64_t index;         // the fault point's event: the index-th of its kind in the run, from 0
  EFI_STATUS status = 0;       // FirmwareCall: the status returned; SidebandBitFlip: the bit flipped
  std::string where;           // for reports: the service, the I2C address, the register polled
  std::string operation;       // the operation the run was in: "boot" or a slot's name
};

std::string kindName(FaultKind kind);
std::string describe(const FaultPoint &point);
// The statuses the service can return on failure, as a sweep injects them.
std::vector<EFI_STATUS> failureStatuses(FirmwareService service);
std::string serviceName(FirmwareService service);

class FaultPlan {
 public:
  // A counting plan: no fault, a census of the points passed.
  FaultPlan() = default;
  explicit FaultPlan(FaultPoint injected) : injected_{std::move(injected)} {}
  // Two faults at once (or any number); each strikes at its own point.
  explicit FaultPlan(std::vector<FaultPoint> injected) : injected_(std::move(injected)) {}
  // A plan that injects nothing and takes no census: a fuzzed run.
  static FaultPlan none() {
    FaultPlan plan;
    plan.takesCensus_ = false;
    return plan;
  }

  [[nodiscard]] const std::vector<FaultPoint> &injected() const { return injected_; }
  // Injects nothing and takes no census: no fault point needs to be passed.
  [[nodiscard]] bool passive() const { return !takesCensus_ && injected_.empty(); }
  // Every distinct fault point the run passed; filled by a counting plan only.
  [[nodiscard]] const std::vector<FaultPoint> &census() const { return census_; }

  // The operation the points that follow belong to, for the census.
  void enterOperation(std::string name) { operation_ = std::move(name); }

  // The fault points. Each call is the next event of its kind.
  std::optional<EFI_STATUS> firmwareCall(FirmwareService service);
  struct I2cSegmentFault {
    bool nackAddress = false;
    bool nackData = false;
  };
  I2cSegmentFault i2cSegment(unsigned bus, std::uint16_t address, bool write);
  // `changed`: the reading differs from the register's previous poll. A stuck
  // register that keeps a reading it would have kept anyway changes nothing,
  // so the census lists only polls whose reading changed.
  bool controllerPollSticks(unsigned bus, std::uint32_t offset, bool changed);
  // The grant latency from this request on, when the plan changes it
  // (nullopt inside: never granted).
  std::optional<std::optional<Nanoseconds>> semaphoreRequest();
  // `firstOfWait`: no other access since the previous timer reading ended a
  // wait. A timer stopping inside a wait holds that wait as surely as one
  // stopping at its first reading, so the census lists first readings only.
  bool pmTimerStops(bool firstOfWait);
  // An answer of the power unit's port: the bits to flip in it (0: none).
  // Each read of the semaphore register is a point for its owned and for
  // its request bit; each read of another register for its bit 0.
  // `fresh`: a write, another register or an I2C transfer came between this
  // read and the previous read of the register, or the answer changed. A poll loop
  // re-reading the same answer meets the same flip at each pass, so the
  // census lists fresh reads only.
  std::uint32_t sidebandAnswer(std::uint32_t reg, bool fresh);
  // A read of controller `bus`'s command register, the read right after its
  // identification: whether its configuration space reads all ones from
  // this read on (so its BARs, read next, read all ones too).
  bool configGoesAway(unsigned bus, std::uint32_t offset);
  // A byte device `address` on `bus` sends: whether it goes out with bit 0 flipped.
  bool i2cByteWrong(unsigned bus, std::uint16_t address);
  // The same byte, before it: whether the device stretches the clock kLateByte first.
  bool i2cByteLate(unsigned bus, std::uint16_t address);
  // At the start of an operation, for each controller that decodes its
  // window: whether its decoding goes off now.
  bool decodingGoesOff(unsigned bus);

 private:
  bool counting() const { return takesCensus_ && injected_.empty(); }
  const FaultPoint *hit(FaultKind kind, std::uint64_t index) const;
  bool hits(FaultKind kind, std::uint64_t index) const { return hit(kind, index) != nullptr; }
  void note(FaultKind kind, std::uint64_t index, std::string where, EFI_STATUS status = 0);

  std::vector<FaultPoint> injected_;
  bool takesCensus_ = true;
  std::vector<FaultPoint> census_;
  std::string operation_ = "boot";
  std::uint64_t firmwareCalls_ = 0, i2cSegments_ = 0, polls_ = 0, requests_ = 0, timerReads_ = 0;
  std::uint64_t sidebandReads_ = 0, configReads_ = 0, i2cBytes_ = 0, i2cLateBytes_ = 0, decodingChecks_ = 0;
};

}  // namespace model
