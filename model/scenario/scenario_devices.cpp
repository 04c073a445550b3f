/*
 * Turns the device entries of a scenario into live device models, and later steps into changes of
 * those models. A table of kinds ties each kind name to its fields, and one list of fields serves
 * the descriptions, the schema, the attaching and the changing alike. Field values are parsed
 * first into setters, closures that hold the parsed value and run on whichever model they are
 * given. Every device attached here carries a recipe that can rebuild it from its JSON with a
 * model of its own, and a change finds its model by bus and address among the live devices.
 */
#include "model/scenario/scenario_devices.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "model/devices/charger.h"
#include "model/scenario/closest_names.h"
#include "model/scenario/scenario_device_registers.h"
#include "model/scenario/scenario_shape.h"
#include "model/devices/register_file_device.h"
#include "model/devices/variant0_pmic.h"
#include "model/devices/variant1_pmic.h"
#include "model/devices/variant2_pmic.h"
#include "model/devices/variant3_board.h"

namespace model {

namespace {

// A change to a live device model, read from a scenario field.
template <typename Model>
using Setter = std::function<void(Model &)>;

// One field of a kind whose model is Model: parsed once, then applied to the
// model when the device is attached or when a step runs.
template <typename Model>
struct FieldOf {
  // Borrowed text: it must outlive the table, as the string literals passed here do.
  const char *name;
  // Only shown, never applied: the model comes up in its default state by itself. Groups and
  // placement fields leave it empty.
  std::string shownDefault;
  std::string meaning;
  std::function<Setter<Model>(const Field &)> parse;  // empty for a group of `members`
  std::vector<FieldOf<Model>> members = {};
  nlohmann::json schema = {};  // of the value; a group's is that of its members
};

template <typename Model>
std::vector<std::string> namesOf(const std::vector<FieldOf<Model>> &fields) {
  std::vector<std::string> names;
  for (const auto &field : fields) names.push_back(field.name);
  return names;
}

// The setters of the fields present in f (an object whose other members are
// `extra`), in table order.
template <typename Model>
Setter<Model> parseFields(const Field &f, const std::vector<FieldOf<Model>> &fields,
                          std::vector<std::string> extra = {}) {
  // Names such as "kind" and the placement fields stand in the same object without a setter here,
  // so they must be passed as `extra` to count as allowed.
  std::vector<std::string> allowed = std::move(extra);
  for (const auto &name : namesOf(fields)) allowed.push_back(name);
  f.expectObject(allowed);
  std::vector<Setter<Model>> setters;
  // The table, not the JSON, sets the order. A field without a parser is a group, whose value is
  // parsed the same way but without `extra`.
  for (const auto &field : fields)
    if (auto v = f.member(field.name)) setters.push_back(field.parse ? field.parse(*v) : parseFields(*v, field.members));
  // The setters are copied into the closure, which outlives this call and can run on more than one
  // model.
  return [setters](Model &model) {
    for (const auto &set : setters) set(model);
  };
}

// Groups are described by recursion, so their members arrive complete with their own schemas.
template <typename Model>
std::vector<DeviceFieldInfo> infoOf(const std::vector<FieldOf<Model>> &fields) {
  std::vector<DeviceFieldInfo> out;
  for (const auto &f : fields) {
    DeviceFieldInfo info{f.name, f.shownDefault, f.meaning, false, infoOf(f.members), f.schema};
    // A group has no schema in the table; it is put together from those of its members, so it
    // cannot drift from them.
    if (!f.members.empty()) {
      Shape members;
      for (const auto &m : info.members) members.push_back({m.name, m.schema});
      info.schema = objectSchema(members);
    }
    out.push_back(std::move(info));
  }
  return out;
}

// A reader of a field's value, with the schema of the values it accepts.
template <typename T>
struct Reader {
  // The bound sits in this function and again in the schema; the two must agree, or schema and
  // reader would differ on what a scenario may hold.
  std::function<T(const Field &)> read;
  nlohmann::json schema;
};

// Readers of field values shared by the kinds.
const Reader<bool> flag{[](const Field &f) { return f.boolean(); }, schema::boolean()};
// A 10-bit ADC result.
const Reader<std::uint16_t> adcReading{[](const Field &f) { return static_cast<std::uint16_t>(f.integer(0x3FF)); },
                                       schema::integer(0x3FF)};
// A 12-bit result.
const Reader<std::uint16_t> wideReading{[](const Field &f) { return static_cast<std::uint16_t>(f.integer(0xFFF)); },
                                        schema::integer(0xFFF)};
// A conversion time in nanoseconds; null: the conversion never completes.
const Reader<std::optional<Nanoseconds>> conversionTime{
    [](const Field &f) { return f.isNull() ? std::nullopt : std::optional<Nanoseconds>(f.integer(1'000'000'000'000)); },
    schema::nullable(schema::integer(1'000'000'000'000))};

// How defaults are shown: as a scenario would write them.
std::string hex(std::uint64_t v) { return fmt::format("\"{:#x}\"", v); }
std::string shown(bool v) { return v ? "true" : "false"; }
std::string shown(const std::optional<Nanoseconds> &time) { return time ? std::to_string(*time) : "null"; }
std::string shown(const std::map<std::uint8_t, std::uint8_t> &registers) {
  std::string out;
  // Register 0 holding 0x2B shows as {"0x00": "0x2b"}: the width of four counts the 0x prefix.
  for (const auto &[reg, value] : registers) out += fmt::format("{}\"{:#04x}\": \"{:#04x}\"", out.empty() ? "" : ", ", reg, value);
  return "{" + out + "}";
}

// A field {register: value} laid over a register file of the model.
template <typename Model>
FieldOf<Model> registersField(const char *name, std::map<std::uint8_t, std::uint8_t> defaults, const char *meaning,
                              RegisterFileDevice &(*file)(Model &)) {
  // `file` is called only when the setter runs, so it finds the register file of the model at
  // hand, not of one seen at parsing.
  return {name, shown(defaults), meaning,
          [file](const Field &f) -> Setter<Model> {
            // Parsed here and copied into the setter, which writes only the registers named; the
            // others keep what they held.
            std::map<std::uint8_t, std::uint8_t> presets;
            applyByteRegisterPresets(f, presets);
            return [presets, file](Model &model) {
              for (const auto &[reg, value] : presets) file(model).poke(reg, value);
            };
          },
          {}, schema::byteRegisters()};
}

// A field read by `read` and handed to `set`.
template <typename Model, typename T, typename Set>
FieldOf<Model> valueField(const char *name, std::string shownDefault, const char *meaning, Reader<T> read, Set set) {
  return {name, std::move(shownDefault), meaning,
          [read = read.read, set](const Field &f) -> Setter<Model> {
            // The value is read now, once, so a bad one is reported while the scenario is parsed
            // and not when a step runs.
            auto value = read(f);
            return [value, set](Model &model) { set(model, value); };
          },
          {}, read.schema};
}

// One device kind of scenario files.
struct DeviceKind {
  DeviceKindInfo info;
  std::vector<std::string> placement;  // fields that say where the device sits
  // Creates the model in its default state from the placement fields, and
  // attaches it; then the state fields present in f are set. Every device it
  // attaches names the model.
  std::function<PlacedDevice(const Field &f, MachineConfig &machine)> attach;
  // The state fields present in f (besides `extra`), for a placed device.
  std::function<std::function<void(const std::shared_ptr<void> &)>(const Field &f, std::vector<std::string> extra)> change;
};

// The kind whose model is Model; `create` reads the placement fields.
template <typename Model>
DeviceKind kind(const char *name, const char *meaning, std::vector<std::uint8_t> defaultFor,
                std::vector<FieldOf<Model>> placement,
                std::function<std::shared_ptr<Model>(const Field &f, MachineConfig &machine)> create,
                std::vector<FieldOf<Model>> fields) {
  // Hides Model from the table, which holds every kind as a plain DeviceKind; only the two
  // closures below still know which model they work on.
  DeviceKind k;
  k.info = {name, meaning, std::move(defaultFor), {}};
  // Placement fields are listed first, and only they get the mark.
  for (auto info : infoOf(placement)) {
    info.placement = true;
    k.info.fields.push_back(std::move(info));
  }
  for (auto &info : infoOf(fields)) k.info.fields.push_back(std::move(info));
  k.placement = namesOf(placement);
  k.attach = [name, placementNames = k.placement, create, fields](const Field &f, MachineConfig &machine) {
    std::vector<std::string> extra = {"kind"};
    extra.insert(extra.end(), placementNames.begin(), placementNames.end());
    // Parsed before `create` adds anything, so a state field that fails leaves `machine` as it
    // was.
    const Setter<Model> set = parseFields(f, fields, extra);
    const std::size_t first = machine.devices.size();
    std::shared_ptr<Model> model = create(f, machine);
    set(*model);
    // A model can take several addresses; each new device gets the pointer, because a change
    // passes over devices without one.
    for (std::size_t i = first; i < machine.devices.size(); i++) machine.devices[i].model = model;
    // `at` throws when `create` attached nothing. Of several addresses only the first is recorded,
    // so that is the one a step can give as "address".
    const AttachedDevice &at = machine.devices.at(first);
    return PlacedDevice{name, at.bus, at.address, at.tenBit};
  };
  // The fields of a step are parsed against the same list as the state fields of an entry;
  // placement fields are not on it, so no setter moves a placed device.
  k.change = [fields](const Field &f, std::vector<std::string> extra) {
    const Setter<Model> set = parseFields(f, fields, std::move(extra));
    // The cast checks nothing: the pointer must come from this same kind, or the setter would work
    // on a foreign type.
    return [set](const std::shared_ptr<void> &model) { set(*std::static_pointer_cast<Model>(model)); };
  };
  return k;
}

// Events that arrive right after the first read of the event register, as
// between a read and its write-back; null: none.
template <typename Model>
FieldOf<Model> eventAfterReadField(const char *eventRegister) {
  // `eventRegister` only goes into the description; the setter passes no register, so the model
  // itself decides where the events appear.
  return {"event_after_read", "null",
          fmt::format("events raised in {} right after its first read (as between a read and its write-back); null: none",
                      eventRegister),
          [](const Field &f) -> Setter<Model> {
            // Null and 0x00 stay distinct: null hands the model an empty optional, 0x00 an event
            // byte without bits.
            const std::optional<std::uint8_t> events = f.isNull() ? std::nullopt : std::optional(f.byte());
            return [events](Model &model) { model.setEventAfterRead(events); };
          },
          {}, schema::nullable(schema::integer(0xFF))};
}

// The model of a kind with no placement fields, in its default state, at its own addresses.
template <typename Model>
std::shared_ptr<Model> createAttached(const Field &, MachineConfig &machine) {
  auto model = std::make_shared<Model>();
  Model::attach(model, machine);
  return model;
}

// The fault of a device that acknowledges none of its addresses.
template <typename Model>
FieldOf<Model> silentField(void (*setResponding)(Model &, bool)) {
  // The field is the inverse of the setter: true stops the device responding, and false in a later
  // step makes it respond again.
  return valueField<Model>("silent", shown(false), "acknowledges none of its addresses", flag,
                           [setResponding](Model &m, bool silent) { setResponding(m, !silent); });
}

// The one kind without fixed addresses: an entry places it freely, and several may stand on one
// platform, which is why a step may have to name bus and address.
DeviceKind registerFileKind() {
  using M = RegisterFileDevice;
  // Only placement: read where the device is created.
  const auto place = [](const char *name, const char *meaning, std::uint64_t max) {
    // With neither parser nor members, such an entry serves the description alone; parseFields
    // never gets it.
    return FieldOf<M>{name, "", meaning, {}, {}, schema::integer(max)};
  };
  return kind<M>(
      "register_file", "a plain device of 256 byte registers at any bus and address", {},
      {place("bus", "I2C bus 0 to 6 (required)", kI2cBusCount - 1),
       place("address", "device address (required): 0x00 to 0x7F, or 0x80 to 0xFF for a 10-bit address, the "
                        "10-bit addresses the driver's one-byte slave address reaches",
             0xFF),
       },
      [](const Field &f, MachineConfig &machine) {
        auto bus = f.member("bus"), address = f.member("address");
        if (!bus || !address) f.fail("a register_file needs \"bus\" and \"address\"");
        auto device = std::make_shared<M>();
        const auto at = static_cast<std::uint16_t>(address->integer(0xFF));
        // An address above 0x7F marks the device as 10-bit: 0x50 answers as a 7-bit device, 0x90
        // as a 10-bit one.
        machine.devices.push_back({static_cast<unsigned>(bus->integer(kI2cBusCount - 1)), at, device, at > 0x7F});
        return device;
      },
      {registersField<M>("registers", {}, "register values {register: value}", [](M &m) -> M & { return m; }),
       silentField<M>([](M &m, bool on) { m.setResponding(on); }),
       valueField<M>("refuse_bytes", shown(false), "does not acknowledge any byte written after the address", flag,
                     [](M &m, bool on) { m.setRefusingBytes(on); }),
       valueField<M>("stretch_reads", shown(false), "holds SCL low for good when asked for a byte", flag,
                     [](M &m, bool on) { m.setStretchingReads(on); }),
       valueField<M>("read_stretch_ns", "0", "holds SCL low this long before each byte it sends",
                     Reader<Nanoseconds>{[](const Field &f) { return static_cast<Nanoseconds>(f.integer(1'000'000'000'000)); },
                                         schema::integer(1'000'000'000'000)},
                     [](M &m, Nanoseconds ns) { m.setReadStretch(ns); })});
}

DeviceKind variant0Kind() {
  using M = Variant0Pmic;
  // Read only for the defaults shown in the descriptions; createAttached builds the model without
  // it.
  const Variant0PmicConfig d;
  return kind<M>(
      "variant0_pmic", "the variant-0 PMIC on bus 6: primary registers at 0x6E, secondary at 0x5E", {0}, {},
      createAttached<M>,
      {registersField<M>("primary", d.primary, "primary register values (0x00 the device revision)",
                         [](M &m) -> RegisterFileDevice & { return m.primary(); }),
       registersField<M>("secondary", d.secondary, "secondary register values",
                         [](M &m) -> RegisterFileDevice & { return m.secondary(); }),
       valueField<M>("conversion_time_ns", shown(d.conversionTime), "ADC conversion time; null: never completes",
                     conversionTime, [](M &m, auto t) { m.setConversionTime(t); }),
       valueField<M>("battery_voltage", hex(d.batteryVoltageReading), "10-bit battery-voltage result (0x80/0x81)",
                     adcReading, [](M &m, std::uint16_t v) { m.setBatteryVoltageReading(v); }),
       valueField<M>("battery_id", hex(d.batteryIdReading), "10-bit battery-identification result (0x82/0x83)",
                     adcReading, [](M &m, std::uint16_t v) { m.setBatteryIdReading(v); }),
       silentField<M>([](M &m, bool on) { m.setResponding(on); })});
}

// The PMIC has one address, so silencing its register file silences the whole device.
DeviceKind variant1Kind() {
  using M = Variant1Pmic;
  const Variant1PmicConfig d;
  return kind<M>(
      "variant1_pmic", "the variant-1 PMIC on bus 6 at 0x5E", {1}, {},
      createAttached<M>,
      {registersField<M>("registers", d.registers, "register values (0x12 events, 0x03 status)",
                         [](M &m) -> RegisterFileDevice & { return m.registers(); }),
       valueField<M>("conversion_time_ns", shown(d.conversionTime), "ADC conversion time; null: never completes",
                     conversionTime, [](M &m, auto t) { m.setConversionTime(t); }),
       valueField<M>("adc_reading", hex(d.adcReading), "10-bit ADC result (0x54/0x55)", adcReading,
                     [](M &m, std::uint16_t v) { m.setAdcReading(v); }),
       valueField<M>("battery_id", hex(d.batteryIdReading), "10-bit battery-identification result (0x58/0x59)",
                     adcReading, [](M &m, std::uint16_t v) { m.setBatteryIdReading(v); }),
       eventAfterReadField<M>("0x12"),
       valueField<M>("verify_reads_bit7", shown(d.verifyReadsBit7), "0x27 reads back with bit 7 set", flag,
                     [](M &m, bool on) { m.setVerifyReadsBit7(on); }),
       silentField<M>([](M &m, bool on) { m.registers().setResponding(on); })});
}

// detection_result is the whole byte of 0x2F, not the type: type 3 with the enabled bit is 0x31.
DeviceKind variant2Kind() {
  using M = Variant2Pmic;
  const Variant2PmicConfig d;
  return kind<M>(
      "variant2_pmic", "the variant-2 PMIC on bus 6 at 0x34, charger and fuel gauge included", {2}, {},
      createAttached<M>,
      {registersField<M>("registers", d.registers, "register values (0x00/0x01 status, 0x02 events, 0xB9 gauge)",
                         [](M &m) -> RegisterFileDevice & { return m.registers(); }),
       valueField<M>("voltage_reading", hex(d.voltageReading), "12-bit reading in 0x78/0x79", wideReading,
                     [](M &m, std::uint16_t v) { m.setVoltageReading(v); }),
       valueField<M>("second_voltage_reading", hex(d.secondVoltageReading), "12-bit reading in 0xA0/0xA1", wideReading,
                     [](M &m, std::uint16_t v) { m.setSecondVoltageReading(v); }),
       valueField<M>("detection_time_ns", shown(d.detectionTime), "charger detection time; null: never finishes",
                     conversionTime, [](M &m, auto t) { m.setDetectionTime(t); }),
       valueField<M>("detection_result", hex(d.detectionResult), "what 0x2F holds after a detection (type in bits 6..4)",
                     Reader<std::uint8_t>{[](const Field &f) { return f.byte(); }, schema::integer(0xFF)},
                     [](M &m, std::uint8_t v) { m.setDetectionResult(v); }),
       eventAfterReadField<M>("0x02"),
       valueField<M>("verify_reads_bit7", shown(d.verifyReadsBit7), "0x24 reads back with bit 7 set", flag,
                     [](M &m, bool on) { m.setVerifyReadsBit7(on); }),
       silentField<M>([](M &m, bool on) { m.registers().setResponding(on); })});
}

// Default for PMIC types 1 and 2, so a default platform of either type gets two kinds of device:
// the PMIC and this one.
DeviceKind chargerKind() {
  using M = Charger;
  const ChargerConfig d;
  return kind<M>(
      "charger", "the battery charger on bus 2 at 0x6B", {1, 2}, {},
      createAttached<M>,
      {registersField<M>("registers", d.registers,
                         "register values; 0x08 is the status, charger type in bits 7..6 (0 none, 1 to 3 the supply)",
                         [](M &m) -> RegisterFileDevice & { return m.registers(); }),
       silentField<M>([](M &m, bool on) { m.registers().setResponding(on); })});
}

// The variant-3 PMIC with its companion device and the four further devices of bus 6.
DeviceKind variant3Kind() {
  using M = Variant3Board;
  // The fields form two groups because the board joins two models: {"pmic": {"silent": true}}
  // silences the PMIC and leaves the companion alone. Setters reach through the board's pointers
  // to the part they change.
  const Variant3BoardConfig d;
  return kind<M>(
      "variant3_board",
      "the variant-3 PMIC on bus 6 (0x6E, 0x5E), its companion at 0x4F and the devices at 0x10, 0x18, 0x12, 0x1A", {3},
      {},
      [](const Field &, MachineConfig &machine) { return std::make_shared<M>(M::attach(machine)); },
      {{"pmic", "", "the PMIC", {}, {
            registersField<M>("primary", d.pmic.primary, "primary register values (0x08 measurement status)",
                              [](M &m) -> RegisterFileDevice & { return m.pmic->primary(); }),
            registersField<M>("secondary", d.pmic.secondary, "secondary register values (0x24..0x28 the window)",
                              [](M &m) -> RegisterFileDevice & { return m.pmic->secondary(); }),
            registersField<M>("inner", d.pmic.inner, "the register file behind the indirect window",
                              [](M &m) -> RegisterFileDevice & { return m.pmic->inner(); }),
            valueField<M>("refused_registers", "[]", "primary registers whose transactions it does not acknowledge",
                          Reader<std::set<std::uint8_t>>{[](const Field &f) {
                                                           // A set, so a register listed twice counts once.
                                                           std::set<std::uint8_t> regs;
                                                           for (const Field &reg : f.elements()) regs.insert(reg.byte());
                                                           return regs;
                                                         },
                                                         schema::array(schema::integer(0xFF))},
                          [](M &m, const std::set<std::uint8_t> &regs) { m.pmic->setRefusedPrimaryRegisters(regs); }),
            silentField<M>([](M &m, bool on) { m.pmic->setResponding(on); }),
        }},
       {"companion", "", "the companion device that measures the battery identification", {}, {
            registersField<M>("registers", d.companion.registers, "register values",
                              [](M &m) -> RegisterFileDevice & { return m.companion->registers(); }),
            valueField<M>("measurement_time_ns", shown(d.companion.measurementTime),
                          "measurement time; null: never completes", conversionTime,
                          [](M &m, auto t) { m.companion->setMeasurementTime(t); }),
            valueField<M>("range", std::to_string(d.companion.range), "4-bit range of the result (0x06 bits 7..4)",
                          Reader<std::uint8_t>{[](const Field &f) { return static_cast<std::uint8_t>(f.integer(0xF)); },
                                               schema::integer(0xF)},
                          [](M &m, std::uint8_t v) { m.companion->setRange(v); }),
            valueField<M>("code", std::to_string(d.companion.code), "12-bit code of the result (0x06 bits 3..0, 0x07)",
                          wideReading, [](M &m, std::uint16_t v) { m.companion->setCode(v); }),
        }}});
}

// A kind with the registers of its device the driver uses.
DeviceKind withRegisters(DeviceKind kind, std::vector<DeviceRegisterInfo> registers) {
  // register_file skips this step, having no registers of fixed meaning.
  kind.info.registers = std::move(registers);
  return kind;
}

// Built on first use and kept from then on, so references into it stay valid. The order counts:
// default devices are attached and kinds are listed in it.
const std::vector<DeviceKind> &kinds() {
  static const std::vector<DeviceKind> table = {
      registerFileKind(),
      withRegisters(variant0Kind(), variant0Registers()),
      withRegisters(variant1Kind(), variant1Registers()),
      withRegisters(variant2Kind(), variant2Registers()),
      withRegisters(chargerKind(), chargerRegisters()),
      withRegisters(variant3Kind(), variant3Registers()),
  };
  return table;
}

std::string knownKinds() {
  std::string known;
  for (const auto &k : kinds()) known += fmt::format("{}\"{}\"", known.empty() ? "" : ", ", k.info.name);
  return known;
}

// The result refers into the static table and outlives the call. `fail` must not return, since
// nothing follows it.
const DeviceKind &kindNamed(const Field &name) {
  const std::string text = name.string();
  for (const auto &k : kinds())
    if (text == k.info.name) return k;
  std::vector<std::string> names;
  for (const auto &k : kinds()) names.push_back(k.info.name);
  // didYouMean ends in "? " when it finds a name and is empty otherwise, so the text reads on to
  // the list either way.
  name.fail(fmt::format("\"{}\" is not a device kind ({}known: {})", text, didYouMean(text, names), knownKinds()));
}

// Two devices at one address of one bus would both answer: reject the later one.
void checkAddressesFree(const Field &device, const MachineConfig &machine, std::size_t firstNew) {
  // j runs over older devices and over earlier ones of the same entry, so an entry whose own
  // addresses clash is caught too. A 7-bit and a 10-bit address do not clash.
  for (std::size_t i = firstNew; i < machine.devices.size(); i++)
    for (std::size_t j = 0; j < i; j++)
      if (machine.devices[i].bus == machine.devices[j].bus && machine.devices[i].address == machine.devices[j].address &&
          machine.devices[i].tenBit == machine.devices[j].tenBit)
        device.fail(fmt::format("bus {} address {:#04x} is already taken by another device", machine.devices[i].bus,
                                machine.devices[i].address));
}

// Attaches the devices one entry describes, and gives them the recipe that
// builds them again from the same entry for every copy of the configuration.
PlacedDevice attachDescribed(const DeviceKind &kind, const Field &f, MachineConfig &machine) {
  const std::size_t before = machine.devices.size();
  PlacedDevice placed = kind.attach(f, machine);
  // The closure holds copies of the JSON and its path, and each run builds into an empty
  // configuration, so every result has a fresh model. One recipe covers the whole entry: it
  // returns all of its devices, not one.
  auto recipe = std::make_shared<const DeviceRecipe>([attach = kind.attach, json = f.value(), path = f.path()] {
    MachineConfig built;
    attach(Field(json, path), built);
    return built.devices;
  });
  for (std::size_t i = before; i < machine.devices.size(); i++) machine.devices[i].recipe = recipe;
  return placed;
}

// The placed device a step names: of its kind, and at its bus and address where they are given.
const PlacedDevice &selectDevice(const Field &f, const Field &kindField, const std::vector<PlacedDevice> &devices) {
  // Looked up first, so a misspelt kind is reported as unknown and not as missing from the
  // platform.
  const std::string kindName = kindNamed(kindField).info.name;
  std::optional<unsigned> bus;
  std::optional<std::uint16_t> address;
  // Left empty, these match any device; given, they narrow the search.
  if (auto v = f.member("bus")) bus = static_cast<unsigned>(v->integer(kI2cBusCount - 1));
  if (auto v = f.member("address")) address = static_cast<std::uint16_t>(v->integer(0xFF));
  std::vector<const PlacedDevice *> found;
  // Pointers into `devices`: the reference returned lives only as long as that vector stays
  // unchanged.
  for (const auto &d : devices)
    if (d.kind == kindName && (!bus || d.bus == *bus) && (!address || d.address == *address)) found.push_back(&d);
  if (found.empty()) kindField.fail(fmt::format("the platform has no {} device{}", kindName, bus || address ? " there" : ""));
  // With two register_file devices on the platform, a step that gives only the kind ends here;
  // naming the address, or the bus where that differs, settles it.
  if (found.size() > 1) f.fail(fmt::format("the platform has several {} devices: give \"bus\" and \"address\"", kindName));
  return *found.front();
}

}  // namespace

std::vector<DeviceKindInfo> deviceKinds() {
  std::vector<DeviceKindInfo> out;
  for (const auto &k : kinds()) out.push_back(k.info);
  return out;
}

std::vector<PlacedDevice> applyDevices(const Field &f, MachineConfig &machine) {
  // The list replaces whatever was attached: an empty one leaves a platform without devices.
  machine.devices.clear();
  std::vector<PlacedDevice> placed;
  for (const Field &device : f.elements()) {
    const std::size_t before = machine.devices.size();
    auto kindField = device.member("kind");
    if (!device.value().is_object() || !kindField) device.fail("needs a \"kind\"");
    placed.push_back(attachDescribed(kindNamed(*kindField), device, machine));
    // The check comes after attaching, because a kind with fixed addresses reveals them only by
    // attaching itself.
    checkAddressesFree(device, machine, before);
  }
  return placed;
}

std::vector<PlacedDevice> attachDefaultDevices(std::uint8_t pmicType, MachineConfig &machine) {
  // No field is set from an empty object, so each model keeps its default state.
  static const nlohmann::json kNoFields = nlohmann::json::object();
  std::vector<PlacedDevice> placed;
  // Every kind that lists the type is attached, in table order: type 1 brings variant1_pmic and
  // then the charger, and a type no kind lists brings nothing.
  for (const auto &k : kinds())
    if (std::find(k.info.defaultForPmicTypes.begin(), k.info.defaultForPmicTypes.end(), pmicType) !=
        k.info.defaultForPmicTypes.end())
      placed.push_back(attachDescribed(k, Field(kNoFields, "default " + k.info.name), machine));
  return placed;
}

// Precondition: `f` has a "device" member. The fields are parsed here, and the returned closure
// only searches and sets, so a bad value fails before the step runs.
DeviceChange parseDeviceChange(const Field &f, const std::vector<PlacedDevice> &devices,
                               const std::vector<std::string> &stepFields) {
  auto kindField = f.member("device");
  const PlacedDevice &device = selectDevice(f, *kindField, devices);
  // These names select the device or belong to the step itself; they are allowed in the object but
  // set nothing on the model.
  std::vector<std::string> extra = stepFields;
  extra.insert(extra.end(), {"device", "bus", "address"});
  auto set = kindNamed(*kindField).change(f, extra);
  // Removed from a copy, they leave the state fields alone in the text: "silent": true for the
  // charger reads charger (bus 2 6B) {"silent":true}.
  nlohmann::json fields = f.value();
  for (const auto &name : extra) fields.erase(name);
  // The model is found in the devices of the platform the step runs on: each
  // platform builds its own from the scenario.
  return {fmt::format("{} (bus {} {:02X}) {}", device.kind, device.bus, device.address, fields.dump()), device,
          [set, device](const std::vector<AttachedDevice> &live) {
            // Devices without a model are passed over. The first match ends the search, so a model
            // at several addresses is changed once.
            for (const auto &d : live)
              if (d.bus == device.bus && d.address == device.address && d.tenBit == device.tenBit && d.model) {
                set(d.model);
                return;
              }
            // Reached when the live platform does not hold the device this change was parsed
            // against.
            throw std::logic_error(fmt::format("platform model: no {} at bus {} {:#x}", device.kind, device.bus, device.address));
          }};
}

}  // namespace model
