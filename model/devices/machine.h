// The SoC as the driver sees it: configuration space with the host bridge's
// sideband mailbox, device 0:31.0 and the seven I2C controller functions; the
// power unit behind sideband port 4; the power-management block and the fixed
// platform registers; the PM timer and the reset port; an I2C bus per
// controller with its devices. Every condition a test or a scenario states
// is a field of MachineConfig; the rest is reached through the side
// interface (the accessors below), never through the driver's primitives.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "model/core/address_map.h"
#include "model/devices/i2c_bus.h"
#include "model/devices/i2c_controller.h"
#include "model/devices/i2c_controller_function.h"
#include "model/devices/pci.h"
#include "model/devices/platform_controller.h"
#include "model/devices/pm_timer.h"
#include "model/devices/power_unit.h"
#include "model/devices/register_block.h"
#include "model/devices/reset_port.h"
#include "model/devices/sideband_mailbox.h"

namespace model {

inline constexpr unsigned kI2cBusCount = 7;
inline constexpr unsigned kPmicBus = 6;
inline constexpr std::uint8_t kPowerUnitPort = 4;

struct I2cControllerSetup {
  I2cFunctionConfig function;      // visible, hidden or disabled; decoding; BARs
  I2cControllerConfig controller;  // clock, FIFOs, latencies, faults
};

struct AttachedDevice;
// Builds a group of devices afresh, in their initial state, attached at their
// addresses: what one entry of a scenario's device list describes.
using DeviceRecipe = std::function<std::vector<AttachedDevice>()>;

struct AttachedDevice {
  unsigned bus;
  std::uint16_t address;  // 7-bit, or 10-bit when tenBit
  std::shared_ptr<I2cDevice> device;
  bool tenBit = false;
  // The recipe that built this device and the others of its group; none for
  // a device a caller made and attached itself.
  std::shared_ptr<const DeviceRecipe> recipe = nullptr;
  // The model object the device belongs to (a PMIC with two addresses is one
  // model), for the steps of a scenario that change its state; none for a
  // device a caller attached itself.
  std::shared_ptr<void> model = nullptr;
};

// The devices of a machine configuration. A copy is a list of its own:
// devices built by a recipe are built again for it, so two machines made
// from copies of one configuration share no device. A device a caller
// attached as an object stays that caller's object, shared by the copies,
// so that the caller can look at it after a run.
class DeviceList : public std::vector<AttachedDevice> {
 public:
  using std::vector<AttachedDevice>::vector;
  using std::vector<AttachedDevice>::operator=;
  DeviceList() = default;
  DeviceList(const DeviceList &other);
  DeviceList &operator=(const DeviceList &other);
  DeviceList(DeviceList &&) = default;
  DeviceList &operator=(DeviceList &&) = default;
  ~DeviceList() = default;
};

struct MachineConfig {
  AccessCosts costs;
  std::uint8_t revision = 0x08;  // stepping 2
  // Base of the power-management block in 0:31.0 offset 0x44; bits 8..0 are flags.
  std::uint32_t pmBaseRegister = 0xFED03002;
  // The fixed platform registers, by address, with their values at boot.
  std::map<std::uint64_t, std::uint32_t> fixedRegisters = {{0xFED030B0, 0}, {0xFED030BC, 0}, {0xFED8C438, 0}};
  std::uint32_t pmTimerStart = 0;  // the PM timer's count at virtual time 0 (24 bits)
  std::optional<PmTimerFault> pmTimerFault;  // a timer that breaks; nothing: it runs
  // At boot the controllers are visible with decoding off and BARs unassigned.
  std::array<I2cControllerSetup, kI2cBusCount> i2c{};
  PowerUnitConfig powerUnit;
  DeviceList devices;
};

class Machine final : public HardwareTarget {
 public:
  Machine(const MachineConfig &config, Clock &clock, Trace &trace);
  Machine(const Machine &) = delete;
  Machine &operator=(const Machine &) = delete;

  std::uint32_t read(AddressSpace space, unsigned width, std::uint64_t address) override {
    return map_.read(space, width, address);
  }
  void write(AddressSpace space, unsigned width, std::uint64_t address, std::uint32_t value) override {
    map_.write(space, width, address, value);
  }

  // Side interface.
  // Lets the I2C engines run up to the clock, as the next access would.
  void catchUp() { map_.catchUp(); }
  PowerUnit &powerUnit() { return powerUnit_; }
  AddressMap &addressMap() { return map_; }
  SidebandMailbox &sidebandMailbox() { return mailbox_; }
  I2cBus &i2cBus(unsigned bus) { return *buses_.at(bus); }
  I2cController &i2cController(unsigned bus) { return *controllers_.at(bus); }
  I2cControllerFunction &i2cFunction(unsigned bus) { return *functions_.at(bus); }
  PlatformControllerFunction &platformController() { return platformController_; }
  RegisterBlock &pmBlock() { return pmBlock_; }
  [[nodiscard]] std::uint32_t fixedRegister(std::uint64_t address) const;
  void setFixedRegister(std::uint64_t address, std::uint32_t value) { fixedRegisters_.at(address)->set(0, value); }
  PmTimer &pmTimer() { return pmTimer_; }
  [[nodiscard]] const AccessCosts &costs() const { return costs_; }
  // Every access from now on takes these times.
  void setCosts(const AccessCosts &costs);
  // The function's state from now on, as other firmware or a hot event would
  // leave it; disabling it, or enabling it again, moves its bit in the
  // power-management block's function-disable register.
  void setI2cFunction(unsigned bus, const I2cFunctionConfig &config);

 private:
  AccessCosts costs_;
  AddressMap map_;
  ConfigSpace configSpace_;
  SidebandMailbox mailbox_;
  PowerUnit powerUnit_;
  PlatformControllerFunction platformController_;
  RegisterBlock pmBlock_;
  std::map<std::uint64_t, std::unique_ptr<RegisterBlock>> fixedRegisters_;
  PmTimer pmTimer_;
  ResetPort resetPort_;
  std::array<std::unique_ptr<I2cBus>, kI2cBusCount> buses_;
  std::array<std::unique_ptr<I2cControllerFunction>, kI2cBusCount> functions_;
  std::array<std::unique_ptr<I2cController>, kI2cBusCount> controllers_;
};

}  // namespace model
