/*
 * Turns the device entries of a scenario into simulated devices in a machine configuration. A
 * table maps each kind name to a function that checks the entry's members, fills a configuration
 * struct, builds the device and appends it to the machine's list. Entries come either from the
 * scenario, which replaces the whole list, or from the defaults for a PMIC type, which are built
 * from an empty entry. In both cases attachDescribed does the attaching, and it also stores with
 * each new device a recipe for building it afresh.
 */
#include "model/scenario_devices.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "model/devices/charger.h"
#include "model/devices/register_file_device.h"
#include "model/devices/variant0_pmic.h"
#include "model/devices/variant1_pmic.h"
#include "model/devices/variant2_pmic.h"
#include "model/devices/variant3_board.h"

namespace model {

namespace {

struct DeviceKind {
  const char *name;
  std::vector<std::uint8_t> defaultForPmicTypes;  // put on those platforms when the scenario names no devices
  // Appends one or more devices to machine.devices and must leave the existing ones in place:
  // attachDescribed takes everything past the old end of the list as new. It is a plain function
  // pointer, so that a recipe can keep it and call it again later.
  void (*attach)(const Field &f, MachineConfig &machine);
};

// An absent member counts as false.
bool flag(const Field &f, const char *name) { return f.member(name) && f.member(name)->boolean(); }

// A 10-bit ADC result.
std::uint16_t adcReading(const Field &f) { return static_cast<std::uint16_t>(f.integer(0x3FF)); }

// A 12-bit ADC result.
std::uint16_t wideReading(const Field &f) { return static_cast<std::uint16_t>(f.integer(0xFFF)); }

// A conversion time in nanoseconds; null: the conversion never completes.
std::optional<Nanoseconds> conversionTime(const Field &f) {
  // Callers get here only when the member is present, so an absent member keeps the default of the
  // config struct. The three cases differ: absent is the default, 0 completes without delay, and
  // null never completes.
  return f.isNull() ? std::nullopt : std::optional<Nanoseconds>(f.integer(1'000'000'000'000));
}

// The one kind without a built-in place on a bus, hence the check that both "bus" and "address"
// are given.
void attachRegisterFile(const Field &f, MachineConfig &machine) {
  f.expectObject({"kind", "bus", "address", "registers", "silent", "refuse_bytes", "stretch_reads"});
  auto bus = f.member("bus"), address = f.member("address");
  if (!bus || !address) f.fail("a register_file needs \"bus\" and \"address\"");
  auto device = std::make_shared<RegisterFileDevice>();
  if (auto v = f.member("registers")) {
    // Collected in a map first, so each register is poked once, in ascending order.
    std::map<std::uint8_t, std::uint8_t> presets;
    applyByteRegisterPresets(*v, presets);
    for (const auto &[reg, value] : presets) device->poke(reg, value);
  }
  device->setResponding(!flag(f, "silent"));
  device->setRefusingBytes(flag(f, "refuse_bytes"));
  device->setStretchingReads(flag(f, "stretch_reads"));
  // The limits passed to integer() make the casts lossless: the bus is below kI2cBusCount and the
  // address fits in 7 bits.
  machine.devices.push_back(
      {static_cast<unsigned>(bus->integer(kI2cBusCount - 1)), static_cast<std::uint8_t>(address->integer(0x7F)), device});
}

// Members that are not given keep the defaults of the config struct. The device is built from the
// finished config, so fields have to be read before make_shared; silence is a state of the device
// itself and is set afterwards.
void attachVariant0Pmic(const Field &f, MachineConfig &machine) {
  f.expectObject({"kind", "primary", "secondary", "conversion_time_ns", "battery_voltage", "battery_id", "silent"});
  Variant0PmicConfig config;
  if (auto v = f.member("primary")) applyByteRegisterPresets(*v, config.primary);
  if (auto v = f.member("secondary")) applyByteRegisterPresets(*v, config.secondary);
  if (auto v = f.member("conversion_time_ns")) config.conversionTime = conversionTime(*v);
  if (auto v = f.member("battery_voltage")) config.batteryVoltageReading = adcReading(*v);
  if (auto v = f.member("battery_id")) config.batteryIdReading = adcReading(*v);
  auto pmic = std::make_shared<Variant0Pmic>(config);
  pmic->setResponding(!flag(f, "silent"));
  Variant0Pmic::attach(pmic, machine);
}

void attachVariant1Pmic(const Field &f, MachineConfig &machine) {
  f.expectObject({"kind", "registers", "conversion_time_ns", "adc_reading", "battery_id", "event_after_read", "verify_reads_bit7",
                  "silent"});
  Variant1PmicConfig config;
  if (auto v = f.member("registers")) applyByteRegisterPresets(*v, config.registers);
  if (auto v = f.member("conversion_time_ns")) config.conversionTime = conversionTime(*v);
  if (auto v = f.member("adc_reading")) config.adcReading = adcReading(*v);
  if (auto v = f.member("battery_id")) config.batteryIdReading = adcReading(*v);
  if (auto v = f.member("event_after_read")) config.eventAfterRead = v->byte();
  // Unlike the members above, this one is assigned even when absent, so a missing flag means false
  // whatever the config's default is.
  config.verifyReadsBit7 = flag(f, "verify_reads_bit7");
  auto pmic = std::make_shared<Variant1Pmic>(config);
  pmic->registers().setResponding(!flag(f, "silent"));
  Variant1Pmic::attach(pmic, machine);
}

// The voltage readings here are 12 bits wide, up to 4095, where variants 0 and 1 take 10 bits, up
// to 1023. The detection time follows the conversion time rule: null means that the detection
// never completes.
void attachVariant2Pmic(const Field &f, MachineConfig &machine) {
  f.expectObject({"kind", "registers", "voltage_reading", "second_voltage_reading", "detection_time_ns",
                  "detection_result", "event_after_read", "verify_reads_bit7", "silent"});
  Variant2PmicConfig config;
  if (auto v = f.member("registers")) applyByteRegisterPresets(*v, config.registers);
  if (auto v = f.member("voltage_reading")) config.voltageReading = wideReading(*v);
  if (auto v = f.member("second_voltage_reading")) config.secondVoltageReading = wideReading(*v);
  if (auto v = f.member("detection_time_ns")) config.detectionTime = conversionTime(*v);
  if (auto v = f.member("detection_result")) config.detectionResult = v->byte();
  if (auto v = f.member("event_after_read")) config.eventAfterRead = v->byte();
  config.verifyReadsBit7 = flag(f, "verify_reads_bit7");
  auto pmic = std::make_shared<Variant2Pmic>(config);
  pmic->registers().setResponding(!flag(f, "silent"));
  Variant2Pmic::attach(pmic, machine);
}

void attachCharger(const Field &f, MachineConfig &machine) {
  f.expectObject({"kind", "registers", "silent"});
  ChargerConfig config;
  if (auto v = f.member("registers")) applyByteRegisterPresets(*v, config.registers);
  auto charger = std::make_shared<Charger>(config);
  // Silence is set on the charger's register file, as for variants 1 and 2.
  charger->registers().setResponding(!flag(f, "silent"));
  Charger::attach(charger, machine);
}

// The variant-3 PMIC with its companion device and the four further devices of bus 6.
void attachVariant3Board(const Field &f, MachineConfig &machine) {
  f.expectObject({"kind", "pmic", "companion"});
  Variant3BoardConfig config;
  // Refused registers and silence are held back in locals, because the PMIC they apply to does not
  // exist until the board is attached below. A set drops registers listed twice.
  std::set<std::uint8_t> refused;
  bool silent = false;
  if (auto pmic = f.member("pmic")) {
    pmic->expectObject({"primary", "secondary", "inner", "refused_registers", "silent"});
    if (auto v = pmic->member("primary")) applyByteRegisterPresets(*v, config.pmic.primary);
    if (auto v = pmic->member("secondary")) applyByteRegisterPresets(*v, config.pmic.secondary);
    if (auto v = pmic->member("inner")) applyByteRegisterPresets(*v, config.pmic.inner);
    if (auto v = pmic->member("refused_registers"))
      for (const Field &reg : v->elements()) refused.insert(reg.byte());
    silent = flag(*pmic, "silent");
  }
  if (auto companion = f.member("companion")) {
    companion->expectObject({"registers", "measurement_time_ns", "range", "code"});
    if (auto v = companion->member("registers")) applyByteRegisterPresets(*v, config.companion.registers);
    if (auto v = companion->member("measurement_time_ns")) config.companion.measurementTime = conversionTime(*v);
    // The range is a 4-bit value, 0 to 15, and the code a 12-bit one, 0 to 4095.
    if (auto v = companion->member("range")) config.companion.range = static_cast<std::uint8_t>(v->integer(0xF));
    if (auto v = companion->member("code")) config.companion.code = wideReading(*v);
  }
  // Here attach builds the devices itself from the config and hands back the board, whose PMIC
  // then takes the settings held back above.
  const Variant3Board board = Variant3Board::attach(machine, config);
  board.pmic->setResponding(!silent);
  for (std::uint8_t reg : refused) board.pmic->refusePrimaryRegister(reg);
}

// The device kinds of scenario files.
const DeviceKind kDeviceKinds[] = {
    {"register_file", {}, attachRegisterFile},
    {"variant0_pmic", {0}, attachVariant0Pmic},
    {"variant1_pmic", {1}, attachVariant1Pmic},
    {"variant2_pmic", {2}, attachVariant2Pmic},
    {"charger", {1, 2}, attachCharger},
    {"variant3_board", {3}, attachVariant3Board},
};

// Returns a reference into the static table, which stays valid for the whole run. The function has
// no return after the last fail, so it relies on fail not coming back.
const DeviceKind &kindOf(const Field &device) {
  auto kind = device.member("kind");
  if (!kind) device.fail("needs a \"kind\"");
  const std::string name = kind->string();
  for (const auto &k : kDeviceKinds)
    if (name == k.name) return k;
  std::string known;
  // Lists the known kinds in table order, with a comma before each name but the first.
  for (const auto &k : kDeviceKinds) known += fmt::format("{}\"{}\"", known.empty() ? "" : ", ", k.name);
  kind->fail(fmt::format("\"{}\" is not a device kind (known: {})", name, known));
}

// Two devices at one address of one bus would both answer: reject the later one.
void checkAddressesFree(const Field &device, const MachineConfig &machine, std::size_t firstNew) {
  // Compares each new device with all those before it, including others of the same entry. With
  // three devices present and two new ones, index 3 is compared with 0 to 2, and index 4 with 0 to
  // 3. A clash within one entry is therefore found too.
  for (std::size_t i = firstNew; i < machine.devices.size(); i++)
    for (std::size_t j = 0; j < i; j++)
      if (machine.devices[i].bus == machine.devices[j].bus && machine.devices[i].address == machine.devices[j].address)
        device.fail(fmt::format("bus {} address {:#04x} is already taken by another device", machine.devices[i].bus,
                                machine.devices[i].address));
}

// Attaches the devices one entry describes, and gives them the recipe that
// builds them again from the same entry for every copy of the configuration.
void attachDescribed(const DeviceKind &kind, const Field &f, MachineConfig &machine) {
  const std::size_t before = machine.devices.size();
  kind.attach(f, machine);
  // The lambda owns copies of the entry's JSON and path, so it can run after the scenario document
  // is gone. It attaches into an empty configuration and returns everything the entry produces, in
  // the order of attachment.
  auto recipe = std::make_shared<const DeviceRecipe>([attach = kind.attach, json = f.value(), path = f.path()] {
    MachineConfig built;
    attach(Field(json, path), built);
    return built.devices;
  });
  // The devices of one entry share one recipe, since a kind may attach several that are built
  // together.
  for (std::size_t i = before; i < machine.devices.size(); i++) machine.devices[i].recipe = recipe;
}

}  // namespace

void applyDevices(const Field &f, MachineConfig &machine) {
  // A scenario's list replaces what was there and does not add to it; an empty list leaves a
  // machine without devices.
  machine.devices.clear();
  for (const Field &device : f.elements()) {
    const std::size_t before = machine.devices.size();
    attachDescribed(kindOf(device), device, machine);
    // Checked after every entry, so that the error names the entry which brought the clash.
    checkAddressesFree(device, machine, before);
  }
}

// Adds to the list without clearing it. One type may match several kinds: type 1 gets the
// variant1_pmic and the charger, in table order, and a type that no kind lists gets nothing.
void attachDefaultDevices(std::uint8_t pmicType, MachineConfig &machine) {
  // An empty object and not null, because the attach functions expect an object; with no members
  // in it, every setting falls back to its default.
  static const nlohmann::json kNoFields = nlohmann::json::object();
  for (const auto &k : kDeviceKinds)
    if (std::find(k.defaultForPmicTypes.begin(), k.defaultForPmicTypes.end(), pmicType) != k.defaultForPmicTypes.end())
      attachDescribed(k, Field(kNoFields, std::string("default ") + k.name), machine);
}

}  // namespace model
