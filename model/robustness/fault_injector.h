// Puts a FaultPlan between the driver and a platform, outside the device and
// firmware models: the failable firmware services are interposed in the
// system table and the ACPI protocols, each I2C device sits behind a proxy
// that may refuse to acknowledge, the power unit's sideband port passes
// through a proxy that sees each semaphore request and may flip a bit of an
// answer, each device's sent bytes may come out wrong, and the driver's hardware
// primitives reach the machine through a front that may freeze the PM timer
// or a controller's status register, or make a controller's configuration
// space read all ones (writes to it lost), that stops an operation past its
// virtual-time deadline, and that ends the run at a platform reset.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "model/core/hardware_target.h"
#include "model/devices/sideband_mailbox.h"
#include "model/platform.h"
#include "model/robustness/fault_plan.h"
#include "model/robustness/oracles.h"
#include "model/robustness/progress_watchdog.h"

namespace model {

// Thrown out of a hardware primitive when the operation in progress has run
// past its deadline. The driver holds nothing in its stack frames that
// unwinding could leak, so the harness catches it where it called the driver.
class DeadlineExceeded : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown out of the driver's write to the reset control port that resets the
// platform (bit 2 set): on hardware nothing after it runs.
class PlatformReset : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Wraps every I2C device the machine will attach, so that each addressed
// segment passes the plan; done on the scenario, before the platform is built.
void routeI2cDevicesThroughPlan(MachineConfig &machine, FaultPlan &plan);

class FaultInjector final : public HardwareTarget, private SidebandUnit {
 public:
  FaultInjector(Platform &platform, FaultPlan &plan);
  ~FaultInjector();
  FaultInjector(const FaultInjector &) = delete;
  FaultInjector &operator=(const FaultInjector &) = delete;

  // Makes the front the destination of the driver's primitives (the boot
  // reaches no hardware; Platform::boot binds the machine itself).
  void bindFront() { front_.makeCurrent(); }
  // Until clearDeadline(), an access after `at` throws DeadlineExceeded. The
  // time the driver spends waiting for the PMIC bus semaphore meanwhile, at
  // most `perRequest` for each request, moves the deadline; so does one
  // `perRequest` while a request is outstanding. Meanwhile the progress
  // watchdog stops `operation` if it spins without virtual time moving.
  void setDeadline(std::string_view operation, Nanoseconds at, Nanoseconds perRequest) {
    deadline_ = at;
    perRequest_ = perRequest;
    waitedAtDeadline_ = semaphoreWaited_;
    watchdog_.arm(operation);
  }
  void clearDeadline() {
    deadline_.reset();
    watchdog_.disarm();
  }
  // The time from each PMIC bus semaphore request to its grant seen by the
  // driver, or to its withdrawal, at most the deadline's `perRequest` each.
  [[nodiscard]] Nanoseconds semaphoreWaited() const { return semaphoreWaited_; }
  // Every answer to a read of the semaphore register, in order.
  [[nodiscard]] const std::vector<SemaphoreReading> &semaphoreReadings() const { return semaphoreReadings_; }
  // Reads of an I2C controller's configuration space that answered all ones
  // (the function gone or hidden): a controller the driver could not reach.
  [[nodiscard]] std::uint64_t controllerConfigGoneReads() const { return configGoneReads_; }
  // Throws DeadlineExceeded when the operation in progress is past its
  // deadline, and shows the watchdog the time; the front calls it at every
  // access, the checked run at every firmware call.
  void checkDeadline();
  // Tells the plan which operation the next fault points belong to, and
  // lets it switch off the memory decoding of controllers that have it, as
  // other firmware might between two calls: of every such controller but the
  // one the driver accessed last. The driver's first access of a call is the
  // retargeting write to that one (its slave-address register), made before
  // anything can tell it the window went: a posted write that real hardware
  // drops, and the traffic of every healthy call if it were checked first.
  void enterOperation(std::string name);

  std::uint32_t read(AddressSpace space, unsigned width, std::uint64_t address) override;
  void write(AddressSpace space, unsigned width, std::uint64_t address, std::uint32_t value) override;

  // The interposed firmware services.
  EFI_STATUS getVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes, UINTN *size, VOID *data);
  EFI_STATUS setVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes, UINTN size, const VOID *data);
  EFI_STATUS locateProtocol(const EFI_GUID *protocol, VOID *registration, VOID **interface);
  EFI_STATUS installAcpiTable(EFI_ACPI_TABLE_PROTOCOL *self, const VOID *table, UINTN size, UINTN *key);
  EFI_STATUS setAcpiTable(EFI_ACPI_SUPPORT_PROTOCOL *self, VOID *table, BOOLEAN checksum, EFI_ACPI_TABLE_VERSION version,
                          UINTN *handle);
  static FaultInjector &active();

 private:
  // The power unit's sideband port.
  std::uint32_t readRegister(std::uint32_t reg) override;
  void writeRegister(std::uint32_t reg, std::uint32_t value) override;

  std::uint32_t readTimer(unsigned width, std::uint64_t address);
  std::optional<std::uint32_t> readControllerPoll(unsigned width, std::uint64_t address);
  void noteControllerAccess(std::uint64_t address);

  Platform &platform_;
  FaultPlan &plan_;
  HardwareBinding front_;
  std::optional<Nanoseconds> deadline_;
  ProgressWatchdog watchdog_;
  Nanoseconds perRequest_ = 0;
  std::optional<Nanoseconds> requestedAt_;  // the outstanding request, if any
  Nanoseconds semaphoreWaited_ = 0, waitedAtDeadline_ = 0;
  std::vector<SemaphoreReading> semaphoreReadings_;
  void endSemaphoreWait();
  bool lastAccessWasTimer_ = false;
  std::optional<std::uint32_t> stoppedTimer_;
  std::map<std::pair<unsigned, std::uint32_t>, std::uint32_t> lastPoll_, stuckPoll_;
  std::array<bool, kI2cBusCount> configGone_{};
  std::uint64_t configGoneReads_ = 0;
  std::optional<unsigned> lastControllerAccessed_;  // the bus whose register window the driver used last
  // The power unit's last answer and the register it answered for, until a write.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> lastSidebandAnswer_;  // the controller's configuration space reads all ones
  // The controller whose configuration space holds `address`, and the offset.
  static std::optional<std::pair<unsigned, std::uint32_t>> controllerConfig(std::uint64_t address);

  EFI_GET_VARIABLE originalGetVariable_;
  EFI_SET_VARIABLE originalSetVariable_;
  EFI_LOCATE_PROTOCOL originalLocateProtocol_;
  EFI_ACPI_TABLE_INSTALL_ACPI_TABLE originalInstallAcpiTable_ = nullptr;
  EFI_ACPI_SET_ACPI_TABLE originalSetAcpiTable_ = nullptr;
  EFI_ACPI_TABLE_PROTOCOL tableProtocol_{};
  EFI_ACPI_SUPPORT_PROTOCOL supportProtocol_{};
};

}  // namespace model
