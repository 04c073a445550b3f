/*
 * Builds, for the PMIC and charger kinds, the tables of registers that scenario_devices.cpp hangs
 * on its device kinds. An `At` fixes a bus and an address and, called like a function, turns a
 * register number and its text into one entry, so the table of a device with several addresses
 * mixes the entries of several `At` objects. The tables are descriptive text: the setters of
 * scenario_devices.cpp never consult them. Some ranges run over registers that also have an entry
 * of their own, and there the single entry comes first.
 */
#include "model/scenario/scenario_device_registers.h"

#include "model/devices/charger.h"
#include "model/devices/variant0_pmic.h"
#include "model/devices/variant1_pmic.h"
#include "model/devices/variant2_pmic.h"

namespace model {

namespace {

// The text of the charger kind in scenario_devices.cpp names the same bus, so the two change
// together.
constexpr unsigned kChargerBus = 2;

// Registers of one device address.
struct At {
  unsigned bus;
  std::uint16_t address;
  // A single register is a range of one, its number given as both first and last.
  DeviceRegisterInfo operator()(std::uint8_t reg, std::string meaning, std::vector<DeviceBitInfo> bits = {}) const {
    return {bus, address, reg, reg, std::move(meaning), std::move(bits)};
  }
  DeviceRegisterInfo range(std::uint8_t first, std::uint8_t last, std::string meaning) const {
    return {bus, address, first, last, std::move(meaning), {}};
  }
};

}  // namespace

// The PMIC answers at two addresses, and the locks at the secondary one guard registers at both:
// 0x09 there opens secondary 0x20 to 0x22, 0xFC there opens primary 0xF5. A write to a guarded
// register needs its unlock first.
std::vector<DeviceRegisterInfo> variant0Registers() {
  const At primary{kPmicBus, Variant0Pmic::kPrimaryAddress}, secondary{kPmicBus, Variant0Pmic::kSecondaryAddress};
  // An ADC result spans two registers: 0x02 in 0x80 and 0x58 in 0x81 make 0x258. GetStatusBits4
  // gathers bit 0 of four registers, so bit 0 set in 0x35 and 0x39 alone gives 5. The ranges
  // overlap each other and the single entries: 0x35 has its own entry and lies in both 0x2B to
  // 0x43 and 0x2E to 0x62.
  return {
      primary(0x00, "device identification A: the revision (0x00, 0x2B or 0x1F selects the revision table)"),
      primary(0x01, "device identification B"),
      primary(0x1E, "power status (read-only)",
              {{"0", "VBUS present"}, {"1", "DC input present"}, {"2", "battery present"}}),
      primary(0x20, "event word, high byte: write 1 to clear"),
      primary(0x21, "event word, low byte: write 1 to clear"),
      primary(0x22, "events A: write 1 to clear"),
      primary(0x26, "control", {{"3..0", "masked (cleared) while saved, put back on restore"}}),
      primary(0x27, "state A", {{"4", "clear: the condition QueryStateA reports holds"}}),
      primary(0x28, "state B", {{"4", "clear: the condition QueryStateB reports holds"}}),
      primary(0x14, "miscellaneous setting"),
      primary(0x35, "status source 0 of GetStatusBits4", {{"0", "result bit 0"}}),
      primary(0x38, "status source 1 of GetStatusBits4", {{"0", "result bit 1"}}),
      primary(0x39, "status source 2 of GetStatusBits4", {{"0", "result bit 2"}}),
      primary(0x45, "status source 3 of GetStatusBits4", {{"0", "result bit 3"}}),
      primary(0x49, "status source 0 of GetStatusBits2", {{"0", "result bit 0"}}),
      primary(0x4A, "status source 1 of GetStatusBits2", {{"0", "result bit 1"}}),
      primary(0x61, "output control", {{"1..0", "both set: output on; bit 0 clear and bit 1 set: off"}}),
      primary(0x72, "ADC control",
              {{"0", "write 1: convert the battery voltage; reads 1 until done"},
               {"1", "write 1: convert the battery identification; reads 1 until done"}}),
      primary(0x80, "battery voltage result, high", {{"1..0", "result bits 9..8"}}),
      primary(0x81, "battery voltage result, low: bits 7..0"),
      primary(0x82, "battery identification result, high", {{"1..0", "result bits 9..8"}}),
      primary(0x83, "battery identification result, low: bits 7..0"),
      primary(0xF5, "revision fix-up (0x50): takes a write only after the unlock at secondary 0xFC"),
      primary.range(0x0B, 0x1C, "interrupt configuration"),
      primary.range(0x2B, 0x43, "GPIO pin configuration"),
      primary.range(0x2E, 0x62, "platform settings"),
      primary.range(0x90, 0xA1, "settings of the revision's register table"),
      primary.range(0xB4, 0xBA, "miscellaneous settings"),
      secondary(0x09, "lock of secondary 0x20..0x22: four unlock bytes in order open them, one 0x00 closes them"),
      secondary.range(0x20, 0x22, "protected settings: take writes only while unlocked, 50 us after each byte"),
      secondary(0xFC, "lock of primary 0xF5: three unlock bytes open it, three 0x00 close it"),
  };
}

// One ADC serves both measurements, and 0x50 chooses between them: 0x21 enables it and starts a
// battery-voltage conversion, 0x25 does the same for the battery identification, whose kind is 10
// in bits 2..1. The voltage also needs the reference of 0x18 switched on.
std::vector<DeviceRegisterInfo> variant1Registers() {
  const At pmic{kPmicBus, Variant1Pmic::kAddress};
  // Register 0x12 holds two event groups, so a write of 0x1F clears the A events and leaves the B
  // events standing. The counters start with the high byte: 01 02 03 04 in 0x63 to 0x66 count
  // 0x01020304.
  return {
      pmic(0x00, "device identification (read-only)", {{"7..6", "first identifier"}, {"5..3", "second identifier"}}),
      pmic(0x01, "ADC status", {{"2", "a voltage result is ready; write 0x04 to take it"}}),
      pmic(0x02, "interrupt configuration"),
      pmic(0x03, "status (read-only)",
           {{"0", "clear: the condition QueryStateA reports holds"}, {"4", "event C source"}, {"5", "VBUS present"}}),
      pmic(0x10, "platform setting"),
      pmic(0x12, "events: write 1 to clear", {{"4..0", "the A events"}, {"7..5", "the B events"}}),
      pmic(0x18, "ADC reference", {{"4", "reference on: needed for a battery-voltage conversion"}}),
      pmic(0x22, "trim field A", {{"7..2", "from byte 2 of power-unit register 0x137"}, {"1..0", "kept"}}),
      pmic(0x23, "trim field B", {{"7..2", "from byte 3 of power-unit register 0x137"}, {"1..0", "kept"}}),
      pmic(0x27, "verify setting: written 0x59 and read back", {{"6..0", "compared"}, {"7", "may read back set"}}),
      pmic(0x50, "ADC control",
           {{"0", "write 1: start a conversion; reads 1 until done"},
            {"2..1", "kind: 00 battery voltage, 10 battery identification"},
            {"5", "ADC enabled"}}),
      pmic(0x53, "ADC calibration (read-only)", {{"7..4", "offset"}, {"3..0", "signed gain"}}),
      pmic(0x54, "ADC result, high", {{"1..0", "result bits 9..8"}}),
      pmic(0x55, "ADC result, low: bits 7..0"),
      pmic(0x58, "battery identification result, high", {{"1..0", "result bits 9..8"}}),
      pmic(0x59, "battery identification result, low: bits 7..0"),
      pmic(0x60, "charger control: 0x00 resets the charger, 0x3D turns it on"),
      pmic.range(0x63, 0x66, "32-bit counter, most significant byte first (read-only)"),
      pmic.range(0x67, 0x69, "24-bit counter, most significant byte first (read-only)"),
      pmic.range(0x47, 0x4E, "platform settings"),
  };
}

// Readings of 12 bits put their upper eight in the first register and the lower four in the top
// half of the second: 0x12 in 0x78 and 0x30 in 0x79 make 0x123. The gauge level is valid only with
// bit 7 set, so 0xD0 in 0xB9 means level 0x50.
std::vector<DeviceRegisterInfo> variant2Registers() {
  const At pmic{kPmicBus, Variant2Pmic::kAddress};
  // The first identifier in 0x03 comes in two pieces, bits 7..6 and 3..0, around the second. Event
  // bit 0 of 0x02 matters beyond its event: QueryStateA answers from it while 0x4C bits 6..5 are
  // 00, and ClearEventsA keeps it.
  return {
      pmic(0x00, "power status (read-only)", {{"5", "VBUS present"}}),
      pmic(0x01, "charge status (read-only)", {{"5", "battery present"}, {"6", "with VBUS: a charger is attached"}}),
      pmic(0x02, "events: write 1 to clear",
           {{"4..0", "kept by ClearEventsA"}, {"0", "QueryStateA's answer while 0x4C bits 6..5 are 00"}}),
      pmic(0x03, "device identification", {{"7..6, 3..0", "first identifier"}, {"5..4", "second identifier"}}),
      pmic(0x14, "threshold control"),
      pmic(0x24, "verify setting: written 0x2C and read back", {{"6..0", "compared"}, {"7", "may read back set"}}),
      pmic(0x25, "threshold, high"),
      pmic(0x26, "threshold: derived from power-unit register 0x137"),
      pmic(0x2C, "charger detection control", {{"0", "write 1: start a detection; reads 1 until done"}}),
      pmic(0x2F, "charger detection result", {{"6..4", "the charger type"}, {"0", "detection enabled"}}),
      pmic(0x30, "charger control", {{"1", "cleared by InitCharger"}, {"0", "set by InitCharger"}}),
      pmic(0x33, "input current limit"),
      pmic(0x35, "input current setting"),
      pmic(0x36, "control", {{"1..0", "saved and put back on restore"}, {"3", "mask: set while saved"}}),
      pmic(0x48, "fault A (read-only)", {{"4..2", "any set: a fault"}}),
      pmic(0x49, "fault B (read-only)", {{"7", "fault flag"}}),
      pmic(0x4C, "state", {{"6..5", "00: QueryStateA follows event bit 0; 01: TRUE"}}),
      pmic(0x58, "battery identification, high: bits 11..4 (read-only)"),
      pmic(0x59, "battery identification, low", {{"7..4", "bits 3..0"}}),
      pmic(0x78, "voltage reading, high: bits 11..4 (read-only)"),
      pmic(0x79, "voltage reading, low", {{"7..4", "bits 3..0"}}),
      pmic(0x8F, "control B: set around the accesses of several operations"),
      pmic(0xA0, "second voltage reading, high: bits 11..4 (read-only)"),
      pmic(0xA1, "second voltage reading, low", {{"7..4", "bits 3..0"}}),
      pmic(0xB8, "fuel gauge status (read-only)", {{"5, 3", "busy"}}),
      pmic(0xB9, "fuel gauge level (read-only)", {{"7", "valid"}, {"6..0", "level"}}),
      pmic.range(0xBA, 0xBB, "battery curve calibration"),
      pmic.range(0xC0, 0xDF, "battery curve"),
      pmic.range(0xE0, 0xE1, "battery curve calibration"),
      pmic(0xFF, "page select: 0x01 for the write of 0x09, then 0x00"),
      pmic.range(0xF2, 0xF4, "threshold settings"),
      pmic.range(0x09, 0x43, "platform settings"),
      pmic.range(0x80, 0x9E, "platform and GPIO settings"),
  };
}

// The input setting depends on the charger type: a byte of 0x03 becomes 0x02 for type 1 and 0x07
// for types 2 and 3. The type stands in the top bits of 0x08, so 0x80 there means type 2.
std::vector<DeviceRegisterInfo> chargerRegisters() {
  const At charger{kChargerBus, Charger::kAddress};
  return {
      charger(0x00, "input setting",
              {{"2..0", "type 1: bit 0 clear, bit 1 set; types 2 and 3: bits 2 and 0 set (bit 1 kept)"}}),
      charger.range(0x01, 0x05, "charge settings"),
      charger(0x08, "status (read-only)", {{"7..6", "charger type: 0 none, 1 to 3 the supply detected"}}),
  };
}

// The inner register file is reached through the window: to read inner register 0x10, 0x6B goes to
// 0x25, 0x10 to 0x26 and 0x02 to 0x24, and the byte stands in 0x28 once 0x24 reads 0.
std::vector<DeviceRegisterInfo> variant3Registers() {
  // These addresses are plain numbers that the description of the variant3_board kind repeats, so
  // a change has to reach both.
  const At primary{kPmicBus, 0x6E}, secondary{kPmicBus, 0x5E}, companion{kPmicBus, 0x4F};
  // A measurement result packs a range and a code: 0x35 in 0x06 and 0xA0 in 0x07 give range 3 and
  // code 0x5A0.
  std::vector<DeviceRegisterInfo> out = {
      primary(0x02, "measurement setup A: 0xF7 before a battery-identification measurement"),
      primary(0x08, "measurement status: write 1 to clear", {{"1", "the battery identification stands (byte reads 0x02)"}}),
      primary(0x15, "measurement setup B: 0xFD before a battery-identification measurement"),
      primary(0x1E, "power status (read-only)", {{"0", "VBUS present"}}),
      primary(0x20, "event word, high byte: write 1 to clear"),
      primary(0x21, "event word, low byte: write 1 to clear"),
      primary(0x22, "events A: write 1 to clear"),
      primary(0x27, "state",
              {{"4", "clear: the condition QueryStateA reports holds"}, {"6", "acknowledge: written by TakeEvents"}}),
      primary.range(0x0D, 0xC6, "platform settings"),
      secondary(0x07, "control", {{"0", "enable: set by the initialisation"}}),
      secondary(0x17, "board-8 control", {{"6", "enable"}}),
      secondary(0x1D, "final setting: 0x7E"),
      secondary(0x24, "window command: 0x01 writes 0x27 to the inner register, 0x02 copies it to 0x28; reads 0 when done"),
      secondary(0x25, "window target: 0x6B selects the inner register file"),
      secondary(0x26, "window: the inner register"),
      secondary(0x27, "window: the byte to write"),
      secondary(0x28, "window: the byte read"),
      secondary.range(0x38, 0x3B, "platform settings"),
      companion(0x02, "measurement control", {{"4", "write 1: start a battery-identification measurement"}}),
      companion(0x06, "measurement result, high", {{"7..4", "range"}, {"3..0", "code bits 11..8"}}),
      companion(0x07, "measurement result, low: code bits 7..0"),
      companion(0xDF, "companion setting"),
  };
  for (std::uint16_t address : {0x10, 0x12, 0x18, 0x1A})
    out.push_back(At{kPmicBus, address}(0x30, "the device's one setting"));
  return out;
}

}  // namespace model
