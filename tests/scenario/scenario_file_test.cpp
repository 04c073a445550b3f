// Scenario files: what each field sets on the platform, the defaults, and
// the rejection of a bad file with the field's path and the reason.
#include <gtest/gtest.h>

#include <set>

#include "model/devices/variant0_pmic.h"
#include "model/scenario/scenario_field.h"
#include "model/scenario/scenario_json.h"
#include "model/scenario/scenario_pmic_calls.h"
#include "startup/module_globals.h"
#include "pmic/pmic_ops.h"
#include "model/platform.h"

namespace {

using model::parseScenario;
using model::ScenarioError;

// Feeds scenario texts to the parser and checks what comes out: an error naming the field, or a
// document holding the platform's configuration and the list of PMIC calls. Rejected texts go
// through one helper that turns the exception into a string, which a table of expected messages is
// matched against. Accepted texts are checked field by field in the parsed structures, and one
// test goes on to boot a platform from them and call the driver through mPmicOps, which is usable
// only after the boot. The last test ties the catalogue of operations to the memory layout of the
// driver's table.
std::string errorOf(const std::string &json) {
  try {
    // The parsed document is dropped, since only the outcome matters here. An exception of another
    // type is not caught and fails the test that called.
    parseScenario(json);
  } catch (const ScenarioError &e) {
    return e.what();
  }
  // No expected message occurs in this text, so a bad scenario that is wrongly accepted fails its
  // row and shows up as accepted.
  return "(accepted)";
}

// One row of the table below. Both pointers refer to string literals, which live for the whole
// program.
struct BadScenario {
  const char *json;
  const char *message;  // what the error must say
};

// Each row holds a single mistake, so the path in the message can only point at that one. Several
// limits are tested one step outside: 256 for a byte-wide revision, bus 7 where 6 is the last,
// 0x100000000 for a 32-bit setting, and a usage interval whose end equals its start.
TEST(ScenarioFile, BadFieldsAreRejectedWithTheirPathAndTheReason) {
  // The NVS offsets near 2^64 guard against a bounds check that wraps: 0xFFFFFFFFFFFFFFF9 + 8 is 1
  // in 64 bits and would look small. 0xFF9 + 8 is 0x1001, just over 4 KiB. The keys with a sign, a
  // leading blank or trailing letters are forms that strtoull would take in whole or in part, yet
  // they must be refused. 1e400 exceeds the range of a double, and is reported as invalid JSON.
  const BadScenario cases[] = {
      // Misspelled fields, at every level.
      {R"({"platfrom_info": {}})", "scenario: unknown field \"platfrom_info\""},
      {R"({"machine": {"revison": 8}})", "scenario.machine: unknown field \"revison\""},
      {R"({"machine": {"i2c": {"6": {"stuck_activ": true}}}})", "scenario.machine.i2c.6: unknown field \"stuck_activ\""},
      {R"({"machine": {"power_unit": {"grant_latency": 5}}})", "scenario.machine.power_unit: unknown field \"grant_latency\""},
      {R"({"machine": {"devices": [{"kind": "variant0_pmic", "primay": {}}]}})",
       "scenario.machine.devices[0]: unknown field \"primay\""},
      {R"({"machine": {"devices": [{"kind": "variant9_pmic"}]}})",
       "scenario.machine.devices[0].kind: \"variant9_pmic\" is not a device kind"},
      {R"({"variable_faults": {"Setup": {"read": "EFI_DEVICE_ERROR"}}})",
       "scenario.variable_faults.Setup: unknown field \"read\""},
      {R"({"pmic_calls": ["InitPlatfrom"]})", "scenario.pmic_calls[0]: \"InitPlatfrom\" is not a PMIC operation"},
      {R"({"pmic_calls": [{"op": "WriteRegister", "register": 1, "valu": 2}]})",
       "scenario.pmic_calls[0].valu: WriteRegister has no parameter \"valu\""},
      {R"({"pmic_calls": [{"op": "ApplyRegisterTable", "table": [{"register": 1, "mask": 1, "operaton": "or"}]}]})",
       "scenario.pmic_calls[0].table[0]: unknown field \"operaton\""},
      // Values out of range or of the wrong kind.
      {R"({"machine": {"revision": 256}})", "scenario.machine.revision: 0x100 is out of range (at most 0xff)"},
      {R"({"machine": {"i2c": {"7": {}}}})", "scenario.machine.i2c.7: \"7\" is not an I2C bus number (0 to 6)"},
      {R"({"machine": {"i2c": {"6": {"tx_fifo_depth": 0}}}})", "scenario.machine.i2c.6.tx_fifo_depth: 0 is out of range (at least 1)"},
      {R"({"machine": {"i2c": {"6": {"condition": "hiden"}}}})",
       "scenario.machine.i2c.6.condition: \"hiden\" is not one of \"disabled\", \"hidden\", \"visible\""},
      {R"({"machine": {"costs": {"port_ns": -1}}})", "scenario.machine.costs.port_ns: must not be negative"},
      {R"({"machine": {"power_unit": {"bus_usage": [{"start_ns": 10, "end_ns": 10}]}}})",
       "scenario.machine.power_unit.bus_usage[0].end_ns: must lie after start_ns"},
      {R"({"machine": {"fixed_registers": {"0xFED00000": 1}}})",
       "scenario.machine.fixed_registers.0xFED00000: 0xfed00000 is not one of the fixed platform registers"},
      {R"({"machine": {"devices": [{"kind": "register_file", "bus": 6, "address": "0x100"}]}})",
       "scenario.machine.devices[0].address: 0x100 is out of range (at most 0xff)"},
      {R"({"machine": {"devices": [{"kind": "variant0_pmic", "battery_id": "0x400"}]}})",
       "scenario.machine.devices[0].battery_id: 0x400 is out of range (at most 0x3ff)"},
      {R"({"machine": {"devices": [{"kind": "variant0_pmic", "primary": {"0x100": 1}}]}})",
       "scenario.machine.devices[0].primary.0x100: register 0x100 is out of range (at most 0xff)"},
      {R"({"machine": {"devices": [{"kind": "variant0_pmic"}, {"kind": "register_file", "bus": 6, "address": "0x6E"}]}})",
       "scenario.machine.devices[1]: bus 6 address 0x6e is already taken by another device"},
      {R"({"variable_faults": {"Setup": {"read_status": "EFI_BROKEN"}}})",
       "scenario.variable_faults.Setup.read_status: \"EFI_BROKEN\" is not a known EFI_STATUS name"},
      {R"({"table_refusals": [{"via": "acpi_table", "signature": "PRAMX", "status": 1}]})",
       "scenario.table_refusals[0].signature: must be a four-character table signature"},
      {R"({"pmic_calls": [{"op": "WriteRegister", "register": "0x100", "value": 0}]})",
       "scenario.pmic_calls[0].register: 0x100 is out of range (at most 0xff)"},
      {R"({"pmic_calls": [{"op": "ConfigureChargerInput", "setting": "0x100000000"}]})",
       "scenario.pmic_calls[0].setting: 0x100000000 is out of range (at most 0xffffffff)"},
      {R"({"pmic_calls": ["WriteRegister"]})", "scenario.pmic_calls[0]: WriteRegister needs \"register\""},
      {R"({"pmic_calls": [{"op": "SetOutputControl"}]})", "scenario.pmic_calls[0]: SetOutputControl needs \"enable\""},
      {R"({"machine": 5})", "scenario.machine: must be an object"},
      {R"({"machine": )", "scenario: not valid JSON"},
      {R"({"machine": {"revision": 1e400}})", "scenario: not valid JSON"},
      // NVS field offsets: a whole unsigned number whose 8 bytes fit the area.
      {R"({"protocols": {"nvs_area": {"fields": {"-8": 1}}}})",
       "scenario.protocols.nvs_area.fields.-8: offset is not a number"},
      {R"({"protocols": {"nvs_area": {"fields": {"18446744073709551615": 1}}}})",
       "scenario.protocols.nvs_area.fields.18446744073709551615: offset lies beyond the NVS area"},
      {R"({"protocols": {"nvs_area": {"fields": {"0xFFFFFFFFFFFFFFF9": 1}}}})",
       "scenario.protocols.nvs_area.fields.0xFFFFFFFFFFFFFFF9: offset lies beyond the NVS area"},
      {R"({"protocols": {"nvs_area": {"fields": {"0xFF9": 1}}}})",
       "scenario.protocols.nvs_area.fields.0xFF9: offset lies beyond the NVS area"},
      {R"({"protocols": {"nvs_area": {"fields": {"0x1F8zz": 1}}}})",
       "scenario.protocols.nvs_area.fields.0x1F8zz: offset is not a number"},
      {R"({"protocols": {"nvs_area": {"fields": {" 8": 1}}}})",
       "scenario.protocols.nvs_area.fields. 8: offset is not a number"},
      {R"({"protocols": {"nvs_area": {"fields": {"+8": 1}}}})",
       "scenario.protocols.nvs_area.fields.+8: offset is not a number"},
      {R"({"machine": {"revision": " 8"}})", "scenario.machine.revision: \" 8\" is not a number"},
  };
  // The expected text may stand anywhere in the message, so a parser's further detail after it
  // does no harm. EXPECT lets the remaining rows run after a failure, and the second call to the
  // helper happens only then, to show the actual message.
  for (const auto &c : cases) EXPECT_NE(errorOf(c.json).find(c.message), std::string::npos) << c.json << "\n  gave: " << errorOf(c.json);
}

TEST(ScenarioFile, TheEmptyScenarioIsTheDefaultPlatformWithTheVariant0PmicOnBus6) {
  const auto doc = parseScenario("{}");
  // Compared with a default-constructed scenario instead of a literal, so a changed default needs
  // no edit here.
  const model::Scenario defaults;
  EXPECT_EQ(doc.scenario.machine.revision, defaults.machine.revision);
  EXPECT_TRUE(doc.pmicCalls.empty());
  // A set of bus and address pairs makes the check independent of the order in which devices are
  // listed.
  std::set<std::pair<unsigned, unsigned>> where;
  for (const auto &d : doc.scenario.machine.devices) where.insert({d.bus, d.address});
  // The one PMIC answers at two addresses, and each has its own entry in the device list.
  EXPECT_EQ(where, (std::set<std::pair<unsigned, unsigned>>{{6, model::Variant0Pmic::kPrimaryAddress},
                                                            {6, model::Variant0Pmic::kSecondaryAddress}}));
}

TEST(ScenarioFile, EachPmicTypeGetsItsOwnDevicesAndAnExplicitListReplacesThem) {
  auto devicesOf = [](const std::string &json) {
    std::set<std::pair<unsigned, unsigned>> where;
    // The loop binds to a data member of the temporary document, which keeps the whole document
    // alive until the loop ends. Going through a function that returns a reference would not
    // extend its life.
    for (const auto &d : parseScenario(json).scenario.machine.devices) where.insert({d.bus, d.address});
    return where;
  };
  using Set = std::set<std::pair<unsigned, unsigned>>;
  // Types 1 and 2 differ in the PMIC's address on bus 6 but share the device at 0x6B on bus 2.
  EXPECT_EQ(devicesOf(R"({"platform_info": {"pmic_type": 1}})"), (Set{{6, 0x5E}, {2, 0x6B}}));
  EXPECT_EQ(devicesOf(R"({"platform_info": {"pmic_type": 2}})"), (Set{{6, 0x34}, {2, 0x6B}}));
  EXPECT_EQ(devicesOf(R"({"platform_info": {"pmic_type": 3}})"),
            (Set{{6, 0x6E}, {6, 0x5E}, {6, 0x4F}, {6, 0x10}, {6, 0x18}, {6, 0x12}, {6, 0x1A}}));
  // A type without default devices is accepted and gives an empty board.
  EXPECT_EQ(devicesOf(R"({"platform_info": {"pmic_type": 4}})"), Set{});
  // An empty list is not the same as no list: leaving the field out brings in the defaults, while
  // [] asks for no devices at all.
  EXPECT_EQ(devicesOf(R"({"machine": {"devices": []}})"), Set{});
  // Only the listed device remains. Had the list been added to the defaults, the variant-0 PMIC's
  // addresses on bus 6 would be in the set too.
  EXPECT_EQ(devicesOf(R"({"machine": {"devices": [{"kind": "register_file", "bus": 3, "address": "0x50"}]}})"),
            (Set{{3, 0x50}}));
}

// The event knob of the variant-1 and variant-2 PMICs: an event raised right
// after the first read of the event register, which TakeEvents, acknowledging
// only what it read, leaves pending for the next call.
TEST(ScenarioFile, AnEventAfterReadReachesThePmic) {
  // The PMIC type and the device kind have to change together: the type selects the driver's
  // operations, the kind the device they talk to.
  for (const auto &[type, kind] : {std::pair{1, "variant1_pmic"}, std::pair{2, "variant2_pmic"}}) {
    const std::string json = std::string(R"({"platform_info": {"pmic_type": )") + std::to_string(type) +
                             R"(}, "machine": {"devices": [{"kind": ")" + kind + R"(", "event_after_read": "0x80"}]}})";
    // A new platform for each kind, so no pending event carries over from the previous round.
    model::Platform platform(parseScenario(json).scenario);
    // Fatal on failure, as is the next check, because the calls below go through the pointer that
    // the boot sets.
    ASSERT_EQ(platform.boot(), EFI_SUCCESS);
    ASSERT_NE(mPmicOps, nullptr);
    // The first call reads 0x00 because the event arrives just after that read. The second returns
    // 0x80, which shows the first did not clear an event it had not seen. The third returns 0x00
    // again: the event was acknowledged, and it is raised only once.
    EXPECT_EQ(mPmicOps->TakeEvents(), 0x00) << kind;
    EXPECT_EQ(mPmicOps->TakeEvents(), 0x80) << kind;
    EXPECT_EQ(mPmicOps->TakeEvents(), 0x00) << kind;
  }
}

TEST(ScenarioFile, MachineFieldsReachTheMachineConfiguration) {
  const auto doc = parseScenario(R"({
    "machine": {
      "costs": {"mmio_ns": 100, "configuration_ns": 200, "port_ns": 900},
      "revision": "0x04",
      "fixed_registers": {"0xFED030BC": "0x11"},
      "i2c": {"2": {"condition": "hidden", "decoding": true, "bar0": "0xFE912000", "clock_hz": 100000000,
                    "enable_status_stuck_at": true},
              "6": {"stuck_active": true, "held_in_reset": true}},
      "power_unit": {"registers": {"0x104": "0x100"}, "grant_latency_ns": null,
                     "bus_usage": [{"start_ns": 5, "end_ns": 50}]}
    }})");
  const model::MachineConfig &m = doc.scenario.machine;
  EXPECT_EQ(m.costs.mmio, 100u);
  EXPECT_EQ(m.costs.configuration, 200u);
  EXPECT_EQ(m.costs.port, 900u);
  // Written as a hexadecimal string in the scenario, while the costs above are plain JSON numbers;
  // both notations are accepted.
  EXPECT_EQ(m.revision, 0x04);
  EXPECT_EQ(m.fixedRegisters.at(0xFED030BC), 0x11u);
  // The key "2" in the scenario is the index here, so the controllers are numbered by bus and not
  // by their order in the file.
  EXPECT_EQ(m.i2c[2].function.condition, model::ControllerCondition::Hidden);
  EXPECT_TRUE(m.i2c[2].function.memoryDecoding);
  EXPECT_EQ(m.i2c[2].function.bar0, 0xFE912000u);
  EXPECT_EQ(m.i2c[2].controller.clockHz, 100'000'000u);
  // Compared as an optional, since not set, stuck at false and stuck at true are three different
  // configurations.
  EXPECT_EQ(m.i2c[2].controller.enableStatusStuckAt, std::optional<bool>(true));
  EXPECT_TRUE(m.i2c[6].controller.stuckActive);
  EXPECT_TRUE(m.i2c[6].controller.heldInReset);
  // Bus 5 is not mentioned in the scenario and must keep its default, so a setting for bus 6 has
  // not spread to another controller.
  EXPECT_FALSE(m.i2c[5].controller.stuckActive);
  EXPECT_EQ(m.powerUnit.registers.at(0x104), 0x100u);
  // A null in the scenario becomes an empty optional, which is distinct from a latency of 0 ns.
  EXPECT_FALSE(m.powerUnit.grantLatency.has_value());
  // Fatal on failure, because the next line indexes the first element without a bounds check.
  ASSERT_EQ(m.powerUnit.busUsage.size(), 1u);
  EXPECT_EQ(m.powerUnit.busUsage[0].end, 50u);
}

TEST(ScenarioFile, FirmwareFaultsReachTheFirmwareConfiguration) {
  const auto doc = parseScenario(R"({
    "variable_faults": {"PramSize": {"write_status": "EFI_WRITE_PROTECTED"}},
    "table_refusals": [{"via": "acpi_support", "signature": "BCFG", "status": "0x8000000000000009"}]})");
  const auto &fw = doc.scenario.firmware;
  ASSERT_EQ(fw.variableFaults.size(), 1u);
  // The map is keyed by the driver's variable, not by the bare name in the scenario, so this
  // lookup also proves that "PramSize" was resolved to the right key.
  EXPECT_EQ(fw.variableFaults.at(model::pramSizeVariable()).writeStatus, std::optional<EFI_STATUS>(EFI_WRITE_PROTECTED));
  ASSERT_EQ(fw.refusals.size(), 1u);
  EXPECT_EQ(fw.refusals[0].via, model::AcpiInterface::SupportProtocol);
  EXPECT_EQ(fw.refusals[0].signature, "BCFG");
  // The status was given as a number: the top bit marks an error in 64-bit UEFI, and code 9 is out
  // of resources. The variable fault above uses a name, so both spellings are covered.
  EXPECT_EQ(fw.refusals[0].status, EFI_OUT_OF_RESOURCES);
}

TEST(ScenarioFile, PmicCallsCarryTheirArgumentsAndTables) {
  const auto doc = parseScenario(R"({"pmic_calls": [
      "PreInit",
      {"op": "WriteRegister", "register": "0x26", "value": 90},
      {"op": "GetEventsA", "events": "0x5A"},
      {"op": "ApplyRegisterTable", "table": [{"register": "0x30", "operation": "or", "mask": "0x0F", "value": 5},
                                             {"register": 7, "operation": 9}]}]})");
  // The helper below indexes without a bounds check, so a wrong count has to end the test here.
  ASSERT_EQ(doc.pmicCalls.size(), 4u);
  // Entries are variants, because the list can hold device steps as well as calls. std::get throws
  // if the entry is not a call. The request is returned by value, so each use works on its own
  // copy.
  const auto call = [&](std::size_t i) { return std::get<model::PmicCallRequest>(doc.pmicCalls[i]); };
  EXPECT_EQ(call(0).slot->name, "PreInit");
  // The values stand in the order of the operation's parameters, register first, whatever the
  // notation: 0x26 as a string, 90 as a number.
  EXPECT_EQ(call(1).values, (std::vector<std::uint64_t>{0x26, 90}));
  EXPECT_EQ(call(2).values, (std::vector<std::uint64_t>{0x5A}));  // the out-parameter's value before the call
  const auto table = call(3).table;
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].Register, 0x30u);
  // The name "or" is translated to the driver's own constant; the second row gives its operation
  // as a raw number.
  EXPECT_EQ(table[0].Operation, static_cast<UINT32>(RegisterOpOr));
  EXPECT_EQ(table[0].Mask, 0x0F);
  EXPECT_EQ(table[0].Value, 5);
  EXPECT_EQ(table[1].Operation, 9u);  // an unknown operation, which the engine skips
  EXPECT_EQ(table[1].Mask, 0xFF);     // default: the whole register
}

TEST(ScenarioFile, TheSlotCatalogueFollowsThePmicOpsLayout) {
  const auto &slots = model::pmicSlots();
  ASSERT_EQ(slots.size(), static_cast<std::size_t>(PMIC_OPS_SLOT_COUNT));
  // Collects the names so that a duplicate shows up as a smaller set at the end. Scenarios pick an
  // operation by name, so two slots with one name could not be told apart.
  std::set<std::string> names;
  for (std::size_t i = 0; i < slots.size(); i++) {
    // Slot numbers start at 1 while the vector starts at 0, so slots[9] is slot 10.
    EXPECT_EQ(slots[i].number, i + 1);
    // The table is a header followed by one pointer per slot. With 8-byte pointers, slot 10 lies 9
    // * 8 = 72 bytes after the header.
    EXPECT_EQ(slots[i].offset, sizeof(PMIC_OPS_HEADER) + i * sizeof(void *)) << slots[i].name;
    names.insert(slots[i].name);
  }
  EXPECT_EQ(names.size(), slots.size());
  EXPECT_EQ(slots[9].name, "ApplyRegisterTable");
  // A count parameter is not written in a scenario: it follows from the length of the table given
  // with the call.
  EXPECT_EQ(slots[9].parameters[1].kind, model::PmicParameterKind::Count);
  // Slot 33, whose first parameter is a pointer the driver writes its result through.
  EXPECT_EQ(slots[32].parameters[0].kind, model::PmicParameterKind::Out);
  // Slots 14 and 18 stand for the result kinds: one returns a BOOLEAN, the other nothing.
  EXPECT_EQ(slots[13].result, model::PmicResultKind::Boolean);
  EXPECT_EQ(slots[17].result, model::PmicResultKind::None);
}

}  // namespace
