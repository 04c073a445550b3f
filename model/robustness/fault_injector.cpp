/*
 * Stands between the driver and the platform and asks a fault plan at each point whether to answer
 * falsely. Firmware calls arrive through pointers swapped into the service tables, semaphore
 * requests through the power unit's sideband port, other hardware accesses through read and write,
 * and I2C devices are wrapped in the machine configuration. Where the plan leaves a call alone, it
 * goes on to the real service or machine. What the injector remembers of earlier reads tells the
 * plan whether a reading is new or a repeat in a polling loop. Reads and writes also check the
 * operation's virtual-time deadline.
 */
#include "model/robustness/fault_injector.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "model/devices/pm_timer.h"
#include "model/devices/reset_port.h"
#include "model/firmware/firmware_model.h"
#include "model/robustness/oracles.h"

namespace model {

namespace {

FaultInjector *activeInjector = nullptr;

// The registers a driver polls while it waits on a controller: raw interrupt
// status (transmit abort), status (activity, FIFO state), transmit FIFO level
// and enable status.
constexpr std::uint32_t kPolledRegisters[] = {0x34, 0x70, 0x74, 0x9C};

// Configuration space of PCI device 0:24, whose functions 1 to 7 are the I2C
// controllers of buses 0 to 6, 4 KiB a function.
constexpr std::uint64_t kI2cConfigBase = 0xE00C0000;
constexpr std::uint64_t kConfigFunctionSize = 0x1000;
constexpr std::uint32_t kConfigCommand = 0x04;

// The reset control port's bit that resets the platform.
constexpr std::uint32_t kResetCpu = 0x04;

// An I2C device behind the plan: at each START it asks whether to leave the
// address, or the segment's first written byte, unacknowledged. A device
// that did not acknowledge its address takes no part in the segment.
class PlannedI2cDevice final : public I2cDevice {
 public:
  PlannedI2cDevice(std::shared_ptr<I2cDevice> device, FaultPlan &plan, unsigned bus, std::uint16_t address)
      : device_(std::move(device)), plan_(plan), bus_(bus), address_(address) {}

  // The plan is asked afresh for each segment, so a data refusal that met no written byte ends
  // with the next START. When the address is refused, the wrapped device does not learn of the
  // START.
  I2cAck start(I2cDirection direction, Nanoseconds at) override {
    const auto fault = plan_.i2cSegment(bus_, address_, direction == I2cDirection::Write);
    absent_ = fault.nackAddress;
    refuseNextByte_ = fault.nackData;
    return absent_ ? I2cAck::Nack : device_->start(direction, at);
  }
  I2cAck write(std::uint8_t byte, Nanoseconds at) override {
    // The exchange uses the refusal up: of a segment's bytes 0x17, 0x80 only 0x17 is refused, and
    // the device does not see it.
    if (absent_ || std::exchange(refuseNextByte_, false)) return I2cAck::Nack;
    return device_->write(byte, at);
  }
  std::optional<std::uint8_t> read(Nanoseconds at) override {
    if (absent_) return std::uint8_t{0xFF};  // nobody drives SDA
    std::optional<std::uint8_t> byte = device_->read(at);
    // Only the lowest bit is turned, after the device has delivered its byte: 0x5A arrives as
    // 0x5B.
    if (byte && plan_.i2cByteWrong(bus_, address_)) *byte ^= 0x01;
    return byte;
  }
  Nanoseconds readStretch(Nanoseconds at) override {
    if (absent_) return 0;
    return device_->readStretch(at) + (plan_.i2cByteLate(bus_, address_) ? kLateByte : 0);
  }
  // Passed on even after a refused address, since an earlier segment of the same transaction may
  // have reached the device.
  void stop(Nanoseconds at) override { device_->stop(at); }

 private:
  std::shared_ptr<I2cDevice> device_;
  FaultPlan &plan_;
  unsigned bus_;
  std::uint16_t address_;
  bool absent_ = false;
  bool refuseNextByte_ = false;
};

EFI_STATUS EFIAPI plannedGetVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes, UINTN *size,
                                     VOID *data) {
  return FaultInjector::active().getVariable(name, guid, attributes, size, data);
}
EFI_STATUS EFIAPI plannedSetVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes, UINTN size,
                                     const VOID *data) {
  return FaultInjector::active().setVariable(name, guid, attributes, size, data);
}
EFI_STATUS EFIAPI plannedLocateProtocol(const EFI_GUID *protocol, VOID *registration, VOID **interface) {
  return FaultInjector::active().locateProtocol(protocol, registration, interface);
}
EFI_STATUS EFIAPI plannedInstallAcpiTable(EFI_ACPI_TABLE_PROTOCOL *self, const VOID *table, UINTN size, UINTN *key) {
  return FaultInjector::active().installAcpiTable(self, table, size, key);
}
EFI_STATUS EFIAPI plannedSetAcpiTable(EFI_ACPI_SUPPORT_PROTOCOL *self, VOID *table, BOOLEAN checksum,
                                      EFI_ACPI_TABLE_VERSION version, UINTN *handle) {
  return FaultInjector::active().setAcpiTable(self, table, checksum, version, handle);
}

}  // namespace

// The wrappers keep a reference to the plan, also inside the recipes that later copies run, so the
// plan must outlive the configuration and its copies. A second call on the same configuration
// would wrap the wrappers, and one event could then reach the plan twice.
void routeI2cDevicesThroughPlan(MachineConfig &machine, FaultPlan &plan) {
  const auto wrap = [&plan](AttachedDevice &attached) {
    attached.device = std::make_shared<PlannedI2cDevice>(attached.device, plan, attached.bus, attached.address);
  };
  // A device built by a recipe is built again for every copy of the
  // configuration: its recipe is wrapped too, so each copy's devices pass the plan.
  std::map<const DeviceRecipe *, std::shared_ptr<const DeviceRecipe>> wrappedRecipes;
  for (auto &attached : machine.devices) {
    wrap(attached);
    if (!attached.recipe) continue;
    // Entries that share a recipe go on sharing one. The wrapper's captured pointer keeps the
    // original recipe alive, so its address cannot pass to another while it serves as a key.
    auto &wrapped = wrappedRecipes[attached.recipe.get()];
    if (!wrapped)
      wrapped = std::make_shared<const DeviceRecipe>([recipe = attached.recipe, wrap] {
        std::vector<AttachedDevice> devices = (*recipe)();
        for (auto &device : devices) wrap(device);
        return devices;
      });
    attached.recipe = wrapped;
  }
}

// The platform and the plan must outlive the injector. The constructor keeps the service pointers
// it finds and the destructor writes them back, so two injectors on one platform must go in the
// reverse order of their construction.
FaultInjector::FaultInjector(Platform &platform, FaultPlan &plan)
    : platform_(platform), plan_(plan), front_(*this) {
  EFI_SYSTEM_TABLE *st = platform.firmware().systemTable();
  originalGetVariable_ = std::exchange(st->RuntimeServices->GetVariable, plannedGetVariable);
  originalSetVariable_ = std::exchange(st->RuntimeServices->SetVariable, plannedSetVariable);
  originalLocateProtocol_ = std::exchange(st->BootServices->LocateProtocol, plannedLocateProtocol);
  platform.machine().sidebandMailbox().connect(kPowerUnitPort, *this);
  activeInjector = this;
}

FaultInjector::~FaultInjector() {
  EFI_SYSTEM_TABLE *st = platform_.firmware().systemTable();
  st->RuntimeServices->GetVariable = originalGetVariable_;
  st->RuntimeServices->SetVariable = originalSetVariable_;
  st->BootServices->LocateProtocol = originalLocateProtocol_;
  platform_.machine().sidebandMailbox().connect(kPowerUnitPort, platform_.machine().powerUnit());
  // A newer injector may have taken the place, and it must stay reachable.
  if (activeInjector == this) activeInjector = nullptr;
}

FaultInjector &FaultInjector::active() {
  if (activeInjector == nullptr) {
    std::fputs("fault injection: an interposed service was called with no injector\n", stderr);
    std::abort();
  }
  return *activeInjector;
}

void FaultInjector::enterOperation(std::string name) {
  plan_.enterOperation(std::move(name));
  Machine &machine = platform_.machine();
  for (unsigned bus = 0; bus < kI2cBusCount; bus++) {
    I2cFunctionConfig config = machine.i2cFunction(bus).config();
    // The conditions run in order, so the plan is not asked about a bus whose decoding is already
    // off or whose controller was the last one accessed.
    if (!config.memoryDecoding || bus == lastControllerAccessed_ || !plan_.decodingGoesOff(bus)) continue;
    config.memoryDecoding = false;
    machine.setI2cFunction(bus, config);
  }
}

// ---- Firmware services ----

EFI_STATUS FaultInjector::getVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes, UINTN *size,
                                      VOID *data) {
  const auto status = plan_.firmwareCall(FirmwareService::GetVariable);
  if (!status) return originalGetVariable_(name, guid, attributes, size, data);
  // Kept before *size is overwritten, for the record and the sum below. For a 40-byte variable, a
  // 16-byte buffer is told 40 and a 40-byte one 41, so the size reported is larger than the one
  // offered.
  const UINTN offered = size ? *size : 0;
  if (*status == EFI_BUFFER_TOO_SMALL && size && name && guid) {
    // The size needed: the variable's own when the buffer is short of it;
    // otherwise the variable grew by a byte since the caller sized its buffer.
    const Variable *variable = platform_.firmware().variables().find({std::u16string(name), *guid});
    *size = std::max<UINTN>(variable ? variable->data.size() : 0, offered + 1);
  }
  platform_.firmware().recordVariableCall("GetVariable", name, guid, 0, offered, nullptr, 0, *status);
  return *status;
}

EFI_STATUS FaultInjector::setVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes, UINTN size,
                                      const VOID *data) {
  const auto status = plan_.firmwareCall(FirmwareService::SetVariable);
  if (!status) return originalSetVariable_(name, guid, attributes, size, data);
  platform_.firmware().recordVariableCall("SetVariable", name, guid, attributes, size, data, data ? size : 0, *status);
  return *status;
}

EFI_STATUS FaultInjector::locateProtocol(const EFI_GUID *protocol, VOID *registration, VOID **interface) {
  if (const auto status = plan_.firmwareCall(FirmwareService::LocateProtocol)) {
    if (interface) *interface = nullptr;
    platform_.firmware().recordCall("LocateProtocol", protocol ? protocolName(*protocol) : "(null)", 0, *status);
    return *status;
  }
  const EFI_STATUS status = originalLocateProtocol_(protocol, registration, interface);
  if (status != EFI_SUCCESS || interface == nullptr || *interface == nullptr) return status;
  // The ACPI protocols are handed out as copies whose installation calls pass the plan.
  if (*protocol == EFI_GUID EFI_ACPI_TABLE_PROTOCOL_GUID) {
    // A member copy leaves the firmware's own interface untouched. The driver's pointer is
    // therefore good only while the injector lives, and each successful lookup fills the copy
    // again.
    tableProtocol_ = *static_cast<EFI_ACPI_TABLE_PROTOCOL *>(*interface);
    originalInstallAcpiTable_ = std::exchange(tableProtocol_.InstallAcpiTable, plannedInstallAcpiTable);
    *interface = &tableProtocol_;
  } else if (*protocol == EFI_GUID EFI_ACPI_SUPPORT_PROTOCOL_GUID) {
    supportProtocol_ = *static_cast<EFI_ACPI_SUPPORT_PROTOCOL *>(*interface);
    originalSetAcpiTable_ = std::exchange(supportProtocol_.SetAcpiTable, plannedSetAcpiTable);
    *interface = &supportProtocol_;
  }
  return status;
}

EFI_STATUS FaultInjector::installAcpiTable(EFI_ACPI_TABLE_PROTOCOL *self, const VOID *table, UINTN size, UINTN *key) {
  const auto status = plan_.firmwareCall(FirmwareService::InstallAcpiTable);
  if (!status) return originalInstallAcpiTable_(self, table, size, key);
  platform_.firmware().recordCall("InstallAcpiTable", table ? tableSignature(table) : "(null)", size, *status);
  return *status;
}

EFI_STATUS FaultInjector::setAcpiTable(EFI_ACPI_SUPPORT_PROTOCOL *self, VOID *table, BOOLEAN checksum,
                                       EFI_ACPI_TABLE_VERSION version, UINTN *handle) {
  const auto status = plan_.firmwareCall(FirmwareService::SetAcpiTable);
  if (!status) return originalSetAcpiTable_(self, table, checksum, version, handle);
  const UINTN length = table ? static_cast<const EFI_ACPI_DESCRIPTION_HEADER *>(table)->Length : 0;
  platform_.firmware().recordCall("SetAcpiTable", table ? tableSignature(table) : "(null)", length, *status);
  return *status;
}

// ---- The power unit's port: semaphore requests ----

std::uint32_t FaultInjector::readRegister(std::uint32_t reg) {
  const std::uint32_t value = platform_.machine().powerUnit().readRegister(reg);
  // Fresh means that register or value differs from the previous sideband read, compared before
  // the plan's bits are mixed in. Three equal reads of one register in a row give true, false,
  // false. A mask of 0 from the plan leaves the value as it is.
  const bool fresh = lastSidebandAnswer_ != std::make_pair(reg, value);
  lastSidebandAnswer_ = std::make_pair(reg, value);
  const std::uint32_t answer = value ^ plan_.sidebandAnswer(reg, fresh);
  // Each reading is logged with its time and whether the ownership bit came from the plan alone:
  // set in the answer but clear in the unit's value.
  if (reg == PowerUnit::kRegPmicBusSemaphore)
    semaphoreReadings_.push_back({platform_.clock().now(), (answer & ~value & PowerUnit::kSemaphoreOwned) != 0});
  // The driver sees its grant: its wait ends here.
  if (reg == PowerUnit::kRegPmicBusSemaphore && requestedAt_ && (answer & PowerUnit::kSemaphoreOwned) != 0)
    endSemaphoreWait();
  return answer;
}

// requestedAt_ must be set, which both callers test. The wait counts up to the allowance: with 3
// ms a request, a wait of 5 ms adds 3.
void FaultInjector::endSemaphoreWait() {
  semaphoreWaited_ += std::min(platform_.clock().now() - *requestedAt_, perRequest_);
  requestedAt_.reset();
}

void FaultInjector::writeRegister(std::uint32_t reg, std::uint32_t value) {
  lastSidebandAnswer_.reset();
  PowerUnit &unit = platform_.machine().powerUnit();
  if (reg == PowerUnit::kRegPmicBusSemaphore) {
    // Judged on the state before the write. An owner writing request and ownership together is
    // keeping the bus; the same write with neither bit set in the register starts a new request.
    const std::uint32_t now = unit.value(reg);
    const bool pending = (now & PowerUnit::kSemaphoreRequest) != 0;
    const bool asking = (value & PowerUnit::kSemaphoreRequest) != 0;
    // A new request: none pending, and not the owner keeping the bus.
    const bool keeping = (now & value & PowerUnit::kSemaphoreOwned) != 0;
    if (asking && !pending && !keeping) {
      // Set before the write reaches the unit, so that the latency is in place when the request
      // arrives.
      if (const auto latency = plan_.semaphoreRequest()) unit.setGrantLatency(*latency);
      requestedAt_ = platform_.clock().now();
    }
    // A pending request taken back: the driver waited it out ungranted.
    if (pending && !asking && requestedAt_) endSemaphoreWait();
  }
  unit.writeRegister(reg, value);
}

// ---- The hardware front ----

void FaultInjector::checkDeadline() {
  if (!deadline_) return;
  const Nanoseconds now = platform_.clock().now();
  watchdog_.observe(now);
  // The deadline moves with semaphore waits: finished ones add the time counted for them, an
  // outstanding one its full allowance. Set at 100 ms with 10 ms a request, after one wait of 4 ms
  // and during a second it stands at 114 ms. Reaching it exactly is still in time.
  const Nanoseconds deadline =
      *deadline_ + (semaphoreWaited_ - waitedAtDeadline_) + (requestedAt_ ? perRequest_ : Nanoseconds{0});
  if (now > deadline) throw DeadlineExceeded(fmt::format("stopped at {}, past the deadline at {}", milliseconds(now), milliseconds(deadline)));
}

std::uint32_t FaultInjector::readTimer(unsigned width, std::uint64_t address) {
  const std::uint32_t reading = platform_.machine().read(AddressSpace::Io, width, address);
  // The plan is asked until the timer stops, and is told whether this read begins a new run of
  // timer reads, which another read or write ends. The machine is read first even once stopped, so
  // the access still happens there.
  if (!stoppedTimer_ && plan_.pmTimerStops(!lastAccessWasTimer_)) stoppedTimer_ = reading;
  lastAccessWasTimer_ = true;
  return stoppedTimer_ ? *stoppedTimer_ & widthMask(width) : reading;
}

std::optional<std::uint32_t> FaultInjector::readControllerPoll(unsigned width, std::uint64_t address) {
  Machine &machine = platform_.machine();
  for (unsigned bus = 0; bus < kI2cBusCount; bus++) {
    const auto window = machine.i2cController(bus).window();
    if (!window || !window->contains(address)) continue;
    const auto offset = static_cast<std::uint32_t>(address - window->base);
    // Returning before the machine is read leaves the one real read to the caller; a second would
    // do harm at a register whose reading changes it, such as a receive FIFO.
    if (std::find(std::begin(kPolledRegisters), std::end(kPolledRegisters), offset) == std::end(kPolledRegisters))
      return std::nullopt;
    const std::uint32_t reading = machine.read(AddressSpace::Memory, width, address);
    const auto key = std::make_pair(bus, offset);
    // Once stuck, the register keeps answering with the reading it stuck at, cut to the width
    // asked for; the real one above is discarded.
    if (auto stuck = stuckPoll_.find(key); stuck != stuckPoll_.end()) return stuck->second & widthMask(width);
    const auto last = lastPoll_.find(key);
    const bool changed = last == lastPoll_.end() || last->second != reading;
    lastPoll_[key] = reading;
    if (plan_.controllerPollSticks(bus, offset, changed)) stuckPoll_[key] = reading;
    return reading;
  }
  return std::nullopt;
}

void FaultInjector::noteControllerAccess(std::uint64_t address) {
  Machine &machine = platform_.machine();
  for (unsigned bus = 0; bus < kI2cBusCount; bus++) {
    const auto window = machine.i2cController(bus).window();
    if (!window || !window->contains(address)) continue;
    lastControllerAccessed_ = bus;
    lastSidebandAnswer_.reset();  // a transfer came between: the next answer is fresh
  }
}

std::optional<std::pair<unsigned, std::uint32_t>> FaultInjector::controllerConfig(std::uint64_t address) {
  // Function 0 and lower addresses fall out here, which also keeps the subtraction below from
  // wrapping. 0xE00C3004 is function 3, offset 4: the command register of bus 2.
  if (address < kI2cConfigBase + kConfigFunctionSize) return std::nullopt;
  const std::uint64_t function = (address - kI2cConfigBase) / kConfigFunctionSize;
  if (function > kI2cBusCount) return std::nullopt;
  return std::make_pair(static_cast<unsigned>(function - 1),
                        static_cast<std::uint32_t>((address - kI2cConfigBase) % kConfigFunctionSize));
}

std::uint32_t FaultInjector::read(AddressSpace space, unsigned width, std::uint64_t address) {
  checkDeadline();
  // A fuzzed run's plan: no timer or status register to freeze. The driver's
  // waits read them many thousand times an operation.
  if (plan_.passive()) return platform_.machine().read(space, width, address);
  if (space == AddressSpace::Io && address == kPmTimerPort) return readTimer(width, address);
  lastAccessWasTimer_ = false;
  if (space == AddressSpace::Memory) {
    if (const auto config = controllerConfig(address)) {
      auto &gone = configGone_[config->first];
      // Only a read of the command register can make the function vanish; from then on each of its
      // registers reads as all ones, as an absent PCI function does.
      if (!gone && config->second == kConfigCommand) gone = plan_.configGoesAway(config->first, config->second);
      if (gone) {
        (void)platform_.machine().read(space, width, address);  // the access still takes its time
        configGoneReads_++;
        return widthMask(width);
      }
      const std::uint32_t value = platform_.machine().read(space, width, address);
      if (value == widthMask(width)) configGoneReads_++;
      return value;
    }
    noteControllerAccess(address);
    if (const auto polled = readControllerPoll(width, address)) return *polled;
  }
  return platform_.machine().read(space, width, address);
}

void FaultInjector::write(AddressSpace space, unsigned width, std::uint64_t address, std::uint32_t value) {
  checkDeadline();
  lastAccessWasTimer_ = false;
  if (space == AddressSpace::Memory) {
    if (const auto config = controllerConfig(address); config && configGone_[config->first]) return;  // lost
    noteControllerAccess(address);
  }
  platform_.machine().write(space, width, address, value);
  // The machine has taken the write before the exception ends the driver's operation. 0x06 has the
  // bit set and resets the platform; 0x02 does not.
  if (space == AddressSpace::Io && address == kResetControlPort && (value & kResetCpu) != 0)
    throw PlatformReset(fmt::format("platform reset requested at {}", milliseconds(platform_.clock().now())));
}

}  // namespace model
