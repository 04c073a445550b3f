// The devices of a scenario's I2C buses, by kind: the one registry of every
// device kind with its fields, their defaults and their meaning. The loader
// reads a device's fields through it when it attaches the device, a step
// through it when it changes a device's state between PMIC calls, and
// `platsim --list-devices` prints it. Adding a device model to scenario files
// is one entry in the kind table (scenario_devices.cpp).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/devices/machine.h"
#include "model/scenario/scenario_field.h"

namespace model {

// One field of a device kind as `--list-devices` shows it.
struct DeviceFieldInfo {
  std::string name;
  std::string defaultValue;  // as a scenario would write it; "" when the field has no default
  std::string meaning;
  bool placement = false;    // where the device sits: fixed once attached, a step's selector
  std::vector<DeviceFieldInfo> members;  // an object of further fields
  nlohmann::json schema;     // of the value (for a group: the object of its members)
};

// Some bits of a register and what they mean to the device ("5", "6..4").
struct DeviceBitInfo {
  std::string bits;
  std::string meaning;
};

// A register of the device the driver reads or writes, or a range of like
// ones (first to last), at one of the device's addresses.
struct DeviceRegisterInfo {
  unsigned bus;
  std::uint16_t address;
  std::uint8_t first;
  std::uint8_t last;
  std::string meaning;
  std::vector<DeviceBitInfo> bits = {};
};

struct DeviceKindInfo {
  std::string name;
  std::string meaning;
  std::vector<std::uint8_t> defaultForPmicTypes;
  std::vector<DeviceFieldInfo> fields;
  std::vector<DeviceRegisterInfo> registers;  // the ones the driver uses, most specific first
};

// Every device kind, in table order.
std::vector<DeviceKindInfo> deviceKinds();

// A device the scenario put on a bus, as a step finds it again.
struct PlacedDevice {
  std::string kind;
  unsigned bus;
  std::uint16_t address;  // its first address on the bus
  bool tenBit;
};

// Attaches the devices of the "devices" array; they replace the default ones.
std::vector<PlacedDevice> applyDevices(const Field &f, MachineConfig &machine);
// Without a "devices" array: the devices of a board with that PMIC type,
// with their defaults (type 4 drives no PMIC over I2C and gets none).
std::vector<PlacedDevice> attachDefaultDevices(std::uint8_t pmicType, MachineConfig &machine);

// A step {"device": kind, ["bus", "address",] field: value, ...}: the state
// fields of the kind (all but its placement), read and checked now, set when
// the step runs on the model of the placed device among a platform's own
// devices. `text` describes the change.
struct DeviceChange {
  std::string text;
  PlacedDevice device;  // the device it changes
  std::function<void(const std::vector<AttachedDevice> &devices)> apply;
};
DeviceChange parseDeviceChange(const Field &f, const std::vector<PlacedDevice> &devices,
                               const std::vector<std::string> &stepFields);

}  // namespace model
