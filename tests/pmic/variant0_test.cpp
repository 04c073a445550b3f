// Variant 0 through the operations table of a booted image, on the model of
// its PMIC: register traffic in order, results, and the device's registers.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "model/devices/variant0_pmic.h"
#include "pmic/pmic_ops.h"
#include "startup/module_globals.h"
#include "tests/support/hardware_fixture.h"
#include "tests/support/register_traffic_text.h"
#include "tests/support/timer_waits.h"

namespace {

using model::Variant0Pmic;
using model::Variant0PmicConfig;
using Words = std::vector<std::string>;
// Boots an image on a modelled variant 0 PMIC and gives the tests three views of it: the
// operations table, the recorded bus and sideband traffic, and the device's registers behind the
// bus. A test calls boot first, since ops() and pmic are not usable before it, then typically
// presets registers, runs an operation and compares.
class Variant0 : public testing_support::HardwareTest {
 protected:
  // Shared with the machine the image runs on, so a value poked here is what the next operation
  // reads over the bus.
  std::shared_ptr<Variant0Pmic> pmic;

  // Builds a new device and scenario on each call, so a test may boot again in a loop and start
  // from fresh registers. The device must be attached before start takes the scenario. A failed
  // ASSERT here leaves boot but does not by itself end the calling test.
  void boot(Variant0PmicConfig config = {}, std::optional<std::uint8_t> policyByte = 0) {
    pmic = std::make_shared<Variant0Pmic>(config);
    model::Scenario scenario;
    scenario.firmware.platformInfo = model::PlatformInfoHob{8, 0};
    scenario.firmware.platformPolicyByte = policyByte;
    Variant0Pmic::attach(pmic, scenario.machine);
    start(scenario);
    ASSERT_NE(mPmicOps, nullptr);
    ASSERT_EQ(mPmicOps->Header.Type, 0u);
  }
  const PMIC_OPS &ops() const { return *mPmicOps; }
  // The traffic and the registers once the last transaction has left the wire.
  Words registerTraffic() {
    settle();
    return testing_support::registerTraffic(trace());
  }
  Words registerWrites() {
    settle();
    return testing_support::registerWrites(trace());
  }
  // Reads the model directly, so it adds no traffic for a later check to trip over.
  std::uint8_t primary(std::uint8_t reg) {
    settle();
    return pmic->primary().peek(reg);
  }
  std::uint8_t secondary(std::uint8_t reg) {
    settle();
    return pmic->secondary().peek(reg);
  }
  void fillPrimary(std::uint8_t value) {
    for (unsigned r = 0; r < 256; r++) pmic->primary().poke(static_cast<std::uint8_t>(r), value);
  }
  std::vector<model::SidebandMessage> sidebandWrites() const {
    std::vector<model::SidebandMessage> out;
    for (const auto &m : sideband())
      if (m.write) out.push_back(m);
    return out;
  }
};

// ---- The register tables, applied through the operations that own them ----

struct Expected {
  // A record is described by its effect, not by its mask and value. The two outcomes together show
  // which bits it touches: 0x1F and 0xFF for register 0x16 mean that bits 0 to 4 are set and bits
  // 5 to 7 kept.
  std::uint8_t reg;
  std::optional<std::uint8_t> afterZeros;  // the register's byte when all registers held 0x00
  std::optional<std::uint8_t> afterOnes;   // ... 0xFF; nullopt: read, not written
};
constexpr std::nullopt_t kRead = std::nullopt;

struct TableCase {
  const char *name;
  std::function<void(const PMIC_OPS &)> apply;
  std::optional<std::uint8_t> deviceId;  // register 0x00, for PreInit
  std::vector<Expected> records;
};
void PrintTo(const TableCase &c, std::ostream *os) { *os << c.name; }

class Variant0Tables : public Variant0, public ::testing::WithParamInterface<TableCase> {};

// Prefilled with 0x00 and with 0xFF, every register a record names ends as the
// record makes it and every other register is untouched; the traffic is one
// read and at most one write per record, in table order.
TEST_P(Variant0Tables, ChangeExactlyTheRegistersAndBitsTheirRecordsName) {
  const TableCase &c = GetParam();
  // Both fills are needed: from 0x00 a cleared bit looks the same as an untouched one, and from
  // 0xFF a set bit does.
  for (std::uint8_t fill : {0x00, 0xFF}) {
    boot();
    fillPrimary(fill);
    // Must follow the fill, which would overwrite the revision.
    if (c.deviceId) pmic->primary().poke(0x00, *c.deviceId);
    std::array<std::uint8_t, 256> before{};
    for (unsigned r = 0; r < 256; r++) before[r] = pmic->primary().peek(static_cast<std::uint8_t>(r));

    c.apply(ops());

    Words expectedTraffic;
    char word[32];
    // PreInit reads both identification registers before its records. Register 0x01 was not
    // preset, so it still holds the fill.
    if (c.deviceId) {
      std::snprintf(word, sizeof word, "6E:r00=%02X", *c.deviceId);
      expectedTraffic = {word, fill == 0 ? "6E:r01=00" : "6E:r01=FF"};
    }
    std::array<std::uint8_t, 256> expected = before;
    // expected is updated as the records run, so a second record for the same register would be
    // expected to read what the first one wrote.
    for (const Expected &e : c.records) {
      std::snprintf(word, sizeof word, "6E:r%02X=%02X", e.reg, expected[e.reg]);
      expectedTraffic.push_back(word);
      const auto after = fill == 0 ? e.afterZeros : e.afterOnes;
      if (after) {
        std::snprintf(word, sizeof word, "6E:w%02X=%02X", e.reg, *after);
        expectedTraffic.push_back(word);
        expected[e.reg] = *after;
      }
    }
    EXPECT_EQ(registerTraffic(), expectedTraffic) << "fill " << int(fill);
    for (unsigned r = 0; r < 256; r++)
      EXPECT_EQ(primary(static_cast<std::uint8_t>(r)), expected[r]) << "register " << r << " fill " << int(fill);
  }
}

// PreInit picks its table by the revision in register 0x00: 0x2B and 0x00 give the same thirteen
// records, 0x1F another set. As a worked case, PlatformSettings turns 0x5F into 0x65 from zeros
// and 0x7F from ones, so its record sets bits 0, 2, 5 and 6, clears bit 7 and keeps bits 1, 3 and
// 4. A kRead entry is a record whose read has no write after it.
INSTANTIATE_TEST_SUITE_P(
    Tables, Variant0Tables,
    ::testing::Values(
        TableCase{"PreInitSettingsA", [](const PMIC_OPS &o) { EXPECT_EQ(o.PreInit(), EFI_SUCCESS); }, 0x2B,
                  {{0x94, 0x4C, 0x4C}, {0x95, 0x00, 0x00}, {0x96, 0x4C, 0x4C}, {0x97, 0x00, 0x00}, {0x99, 0x4C, 0x4C},
                   {0x9A, 0x00, 0x00}, {0x9B, 0x4C, 0x4C}, {0x9C, 0x00, 0x00}, {0x9E, 0xCD, 0xCD}, {0x9F, 0x08, 0x08},
                   {0xA0, 0x4C, 0x4C}, {0xA1, 0x00, 0x00}, {0x90, 0x3F, 0x3F}}},
        TableCase{"PreInitSettingsAForRevision00", [](const PMIC_OPS &o) { EXPECT_EQ(o.PreInit(), EFI_SUCCESS); },
                  0x00,
                  {{0x94, 0x4C, 0x4C}, {0x95, 0x00, 0x00}, {0x96, 0x4C, 0x4C}, {0x97, 0x00, 0x00}, {0x99, 0x4C, 0x4C},
                   {0x9A, 0x00, 0x00}, {0x9B, 0x4C, 0x4C}, {0x9C, 0x00, 0x00}, {0x9E, 0xCD, 0xCD}, {0x9F, 0x08, 0x08},
                   {0xA0, 0x4C, 0x4C}, {0xA1, 0x00, 0x00}, {0x90, 0x3F, 0x3F}}},
        TableCase{"PreInitSettingsB", [](const PMIC_OPS &o) { EXPECT_EQ(o.PreInit(), EFI_SUCCESS); }, 0x1F,
                  {{0xC3, 0xCD, 0xCD}, {0xC4, 0x08, 0x08}, {0x96, 0x4C, 0x4C}, {0x97, 0x00, 0x00}, {0xC7, 0x4C, 0x4C},
                   {0xC8, 0x00, 0x00}, {0x9B, 0x4C, 0x4C}, {0x9C, 0x00, 0x00}, {0xCB, 0x4C, 0x4C}, {0xCC, 0x00, 0x00},
                   {0xA0, 0x4C, 0x4C}, {0xA1, 0x00, 0x00}, {0xCF, 0x3D, 0x3D}, {0xD0, 0x97, 0x97}, {0xA5, 0x3D, 0x3D},
                   {0xA6, 0xCA, 0xCA}, {0xA7, 0x6A, 0x6A}, {0xA8, 0xF0, 0xF0}, {0xD3, 0x3D, 0x3D}, {0xD4, 0x97, 0x97},
                   {0xAB, 0x3D, 0x3D}, {0xAC, 0xCA, 0xCA}, {0xAD, 0x6A, 0x6A}, {0xAE, 0xF0, 0xF0}, {0xD7, 0xFE, 0xFE},
                   {0xD8, 0x17, 0x17}, {0xB1, 0x7E, 0x7E}, {0xB2, 0x2A, 0x2A}, {0xB3, 0xFF, 0xFF}, {0x90, 0x3F, 0x3F},
                   {0x8E, 0x0B, 0x0B}}},
        TableCase{"InterruptSettings", [](const PMIC_OPS &o) { EXPECT_EQ(o.InitInterrupts(), EFI_SUCCESS); },
                  std::nullopt,
                  {{0x19, 0xFF, 0xFF}, {0x1A, 0xFF, 0xFF}, {0x1B, 0xFF, 0xFF}, {0x1C, 0xFF, 0xFF}, {0x15, 0xFF, 0xFF},
                   {0x16, 0x1F, 0xFF}, {0x17, 0x00, 0xFE}, {0x18, 0x00, 0xFE}, {0x0F, 0x00, 0xF8}, {0x10, 0x00, 0xF8},
                   {0x0E, 0x39, 0xB9}, {0x11, 0xFF, 0xFF}, {0x12, 0x0F, 0xFF}, {0x13, 0x3F, 0xFF}, {0x0B, 0xFF, 0xFF},
                   {0x0C, 0xFF, 0xFF}}},
        TableCase{"MiscSettings", [](const PMIC_OPS &o) { EXPECT_EQ(o.InitMisc(), EFI_SUCCESS); }, std::nullopt,
                  {{0xB4, 0x00, 0xF7}, {0xB5, 0x00, 0xF7}, {0xB6, 0x00, 0xF7}, {0xB7, kRead, kRead}, {0xB8, kRead, kRead},
                   {0xB9, kRead, kRead}, {0xBA, kRead, kRead}, {0x14, 0x07, 0xFF}}},
        TableCase{"PlatformSettings", [](const PMIC_OPS &o) { EXPECT_EQ(o.InitPlatform(), EFI_SUCCESS); },
                  std::nullopt, {{0x61, 0x03, 0xFF}, {0x62, 0x03, 0xFF}, {0x2E, 0x21, 0x21}, {0x5F, 0x65, 0x7F}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Variant0, PreInitAppliesNothingForAnUnknownOrUnreadableRevision) {
  boot();
  // 0x10 selects neither table, so the traffic is the two identification reads alone.
  pmic->primary().poke(0x00, 0x10);
  EXPECT_EQ(ops().PreInit(), EFI_SUCCESS);
  EXPECT_EQ(registerTraffic(), (Words{"6E:r00=10", "6E:r01=01"}));
  trace().clear();
  pmic->setResponding(false);
  EXPECT_EQ(ops().PreInit(), EFI_SUCCESS);
  EXPECT_TRUE(registerWrites().empty());
}

TEST_F(Variant0, InitGpioSetsEachPinsFieldsAndKeepsTheBitsAbove) {
  boot();
  EXPECT_EQ(ops().InitGpio(), EFI_SUCCESS);
  EXPECT_EQ(registerWrites(),
            (Words{"6E:w2B=1E", "6E:w33=0E", "6E:w2C=1E", "6E:w34=0E", "6E:w3B=5E", "6E:w43=0E"}));
  pmic->primary().poke(0x2B, 0x80);
  pmic->primary().poke(0x33, 0xE0);
  ops().InitGpio();
  // 0x80 | 0x1E and 0xE0 | 0x0E: the field is replaced and the bits above it come from the read.
  EXPECT_EQ(primary(0x2B), 0x9E);
  EXPECT_EQ(primary(0x33), 0xEE);
  // From all ones, exactly the bits above each field survive: bit 7, bits 7..5.
  fillPrimary(0xFF);
  trace().clear();
  ops().InitGpio();
  EXPECT_EQ(registerWrites(),
            (Words{"6E:w2B=9E", "6E:w33=EE", "6E:w2C=9E", "6E:w34=EE", "6E:w3B=DE", "6E:w43=EE"}));
}

// ---- InitPlatform: the power unit's PMIC block, then the platform records ----

struct PolicyCase {
  const char *name;
  std::optional<std::uint8_t> policyByte;  // nullopt: no platform policy protocol
  std::uint32_t expected104;
};
void PrintTo(const PolicyCase &c, std::ostream *os) { *os << c.name; }

class Variant0Policy : public Variant0, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(Variant0Policy, InitPlatformWritesThePowerUnitBlockBeforeTheRecords) {
  boot({}, GetParam().policyByte);
  EXPECT_EQ(ops().InitPlatform(), EFI_SUCCESS);
  const auto writes = sidebandWrites();
  // The loop below indexes eleven entries, so a shorter list must end the test here.
  ASSERT_GE(writes.size(), 11u);
  // Registers 0x104 to 0x10E: the policy decides the first, and the other ten are written as zero.
  for (std::uint32_t i = 0; i < 11; i++) {
    EXPECT_EQ(writes[i].port, 4);
    EXPECT_EQ(writes[i].reg, 0x104 + i);
    EXPECT_EQ(writes[i].value, i == 0 ? GetParam().expected104 : 0u) << "register " << std::hex << 0x104 + i;
  }
  EXPECT_EQ(machine().powerUnit().value(0x104), GetParam().expected104);
  // The eleven writes come first, with no sideband read among them.
  std::size_t firstBus = 0, eleventhWrite = 0, writesSeen = 0;
  // Both kinds of event share one trace, so their indexes give their order. If no I2C transaction
  // is found, firstBus stays 0 and the comparison after the loop fails.
  for (std::size_t i = 0; i < trace().records().size(); i++) {
    const auto &e = trace().records()[i].event;
    if (const auto *m = std::get_if<model::SidebandMessage>(&e)) {
      if (writesSeen < 11) EXPECT_TRUE(m->write) << "a read before the block was written";
      if (m->write && ++writesSeen == 11) eleventhWrite = i;
    }
    if (!firstBus && std::holds_alternative<model::I2cTransaction>(e)) firstBus = i;
  }
  EXPECT_LT(eleventhWrite, firstBus);
  EXPECT_EQ(registerWrites(), (Words{"6E:w61=03", "6E:w62=03", "6E:w2E=21", "6E:w5F=65"}));
}

// A policy byte of 0 and a missing policy both give 0x000F5A00; the nonzero bytes 1 and 0xFF give
// 0.
INSTANTIATE_TEST_SUITE_P(Policies, Variant0Policy,
                         ::testing::Values(PolicyCase{"PolicyByteZero", 0, 0x000F5A00},
                                           PolicyCase{"PolicyByteOne", 1, 0},
                                           PolicyCase{"PolicyByteFF", 0xFF, 0},
                                           // No policy: nothing overrides the default configuration.
                                           PolicyCase{"NoPolicyProtocol", std::nullopt, 0x000F5A00}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Output control, measurements ----

TEST_F(Variant0, SetOutputControlSetsOnePatternForOneAndAnotherOtherwise) {
  struct Case {
    std::uint8_t enable, before, after;
    bool readFails;  // the PMIC refuses the read but takes the write: the value comes from 0xFF
  };
  // Of the values tried, 1 alone gives the first pattern; 2 behaves like 0. The field is bits 0
  // and 1: for 1 it becomes 11, so 0xF0 gives 0xF3, and for 0 it becomes 10, so 0x05 gives 0x06.
  // With reads refused the other bits come from 0xFF, hence 0xFF and 0xFE.
  for (const Case &c : {Case{1, 0x04, 0x07, false}, Case{0, 0x05, 0x06, false}, Case{2, 0x05, 0x06, false},
                        Case{1, 0xF0, 0xF3, false}, Case{1, 0x00, 0xFF, true}, Case{0, 0x00, 0xFE, true}}) {
    boot();
    pmic->primary().poke(0x61, c.before);
    pmic->primary().setRefusingReads(c.readFails);
    EXPECT_EQ(ops().SetOutputControl(c.enable), EFI_SUCCESS);
    EXPECT_EQ(primary(0x61), c.after) << "enable " << int(c.enable) << " before " << int(c.before);
  }
}

struct ConversionCase {
  const char *name;
  UINT16 (*PMIC_OPS::*slot)(VOID);
  std::uint8_t startBit;
  // The register after it holds the low eight bits.
  std::uint8_t highRegister;
};
void PrintTo(const ConversionCase &c, std::ostream *os) { *os << c.name; }

class Variant0Conversion : public Variant0, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(Variant0Conversion, StartsWaitsForTheBusyBitAndAssemblesTenBits) {
  const ConversionCase &c = GetParam();
  Variant0PmicConfig config;
  config.batteryIdReading = 0x234;
  config.batteryVoltageReading = 0x234;
  config.primary[c.highRegister] = 0xFC;  // bits 7..2 of the high register are not part of the result
  // A bit already set in 0x72 must survive the start, which is therefore a read and then a write:
  // 0x40 | 0x02 = 0x42 for the battery identification.
  config.primary[0x72] = 0x40;
  boot(config);
  // The top two bits of 0x234 land in the high register, giving 0xFC | 0x02 = 0xFE, and 0x34 in
  // the low one. The result is (0xFE & 0x03) << 8 | 0x34 = 0x234; without the mask it would be
  // 0xFE34.
  EXPECT_EQ((ops().*c.slot)(), 0x234);
  const Words traffic = registerTraffic();
  char start[16];
  std::snprintf(start, sizeof start, "6E:w72=%02X", 0x40 | c.startBit);
  // The least a completed conversion takes: a read and a write of 0x72, one poll and two result
  // reads. It also keeps the indexing from the end in range.
  ASSERT_GE(traffic.size(), 5u);
  EXPECT_EQ(traffic[0], "6E:r72=40");
  EXPECT_EQ(traffic[1], start);
  char high[16], low[16];
  std::snprintf(high, sizeof high, "6E:r%02X=FE", c.highRegister);
  std::snprintf(low, sizeof low, "6E:r%02X=34", c.highRegister + 1);
  EXPECT_EQ(traffic[traffic.size() - 2], high);
  EXPECT_EQ(traffic.back(), low);
  EXPECT_EQ(traffic[traffic.size() - 3], "6E:r72=40") << "the last poll sees the busy bit clear";
}

// A conversion that never completes ends after the bound, and one on a PMIC
// that does not answer at its first failed poll, with a value no 10-bit
// reading can have; the result registers are not read.
TEST_P(Variant0Conversion, ANeverEndingConversionIsGivenUpAfterTheBound) {
  const ConversionCase &c = GetParam();
  for (bool silent : {false, true}) {
    Variant0PmicConfig config;
    // Without a conversion time the model does not finish, so the busy bit stays set.
    config.conversionTime.reset();
    boot(config);
    if (silent) pmic->setResponding(false);
    const auto begin = now();
    // A ten-bit reading ends at 0x3FF, so 0xFFFF cannot be mistaken for one.
    EXPECT_EQ((ops().*c.slot)(), 0xFFFF);
    // registerTraffic settles the bus, so it has to run before i2c() is counted. On a silent PMIC
    // an access ends at its first refused segment, so the start's read, its write and one poll
    // make three segments.
    const Words traffic = registerTraffic();
    // One read, one write, then 1000 polls, or (silent, as unanswered segments) one.
    EXPECT_EQ(silent ? i2c().size() : traffic.size(), silent ? 2u + 1u : 2u + 1000u) << (silent ? "silent" : "stuck");
    EXPECT_LT(now() - begin, model::Nanoseconds{500'000'000}) << "bounded virtual time";
    // The result registers, 0x80 to 0x83, share this prefix.
    for (const auto &w : traffic) EXPECT_EQ(w.find("6E:r8"), std::string::npos) << w;
  }
}

INSTANTIATE_TEST_SUITE_P(Conversions, Variant0Conversion,
                         ::testing::Values(ConversionCase{"BatteryId", &PMIC_OPS::GetBatteryId, 0x02, 0x82},
                                           ConversionCase{"BatteryVoltage", &PMIC_OPS::GetBatteryVoltage, 0x01, 0x80}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Variant0, GetDeviceIdReadsBothIdentificationRegisters) {
  Variant0PmicConfig config;
  config.primary = {{0x00, 0x1F}, {0x01, 0x42}};
  boot(config);
  UINT8 a = 0, b = 0;
  EXPECT_EQ(ops().GetDeviceId(&a, &b), EFI_SUCCESS);
  EXPECT_EQ(a, 0x1F);
  EXPECT_EQ(b, 0x42);
  EXPECT_EQ(registerTraffic(), (Words{"6E:r00=1F", "6E:r01=42"}));
}

// ---- Status bits and events ----

TEST_F(Variant0, StatusQueriesReadTheirBitsAfreshOnEveryCall) {
  boot();
  auto &r = pmic->primary();  // presets through the side interface
  // 0x05 sets bits 0 and 2, and 0x02 below sets bit 1 alone, so the two presets show IsDcInPresent
  // following bit 1 and the other two queries following bits 0 and 2.
  r.poke(0x1E, 0x05);
  EXPECT_TRUE(ops().IsVbusPresent());
  EXPECT_FALSE(ops().IsDcInPresent());
  EXPECT_TRUE(ops().IsBatteryPresent());
  r.poke(0x1E, 0x02);
  EXPECT_FALSE(ops().IsVbusPresent());
  EXPECT_TRUE(ops().IsDcInPresent());
  EXPECT_FALSE(ops().IsBatteryPresent());
  // Bit 4 counts as active when clear. First 0x27 is 0xEF and 0x28 is 0x10, so state A is TRUE and
  // state B FALSE; then 0xFF and 0x00 turn both answers round. The other bits are ones in 0x27 and
  // zeros in 0x28 throughout, and must not matter.
  for (const std::uint8_t bit4 : {0x00, 0x10}) {  // each state both ways, the two opposite
    r.poke(0x27, static_cast<std::uint8_t>(bit4 | 0xEF));
    r.poke(0x28, static_cast<std::uint8_t>(bit4 ^ 0x10));
    EXPECT_EQ(ops().QueryStateA(), bit4 == 0 ? TRUE : FALSE) << int(bit4);
    EXPECT_EQ(ops().QueryStateB(), bit4 == 0 ? FALSE : TRUE) << int(bit4);
  }
  // Bit 0 of each register becomes one result bit, 0x35 lowest: 1, 0, 1, 1 from the bottom up make
  // 0x0D. The higher bits of 0xFE and 0x03 must not leak in.
  r.poke(0x35, 0x01);
  r.poke(0x38, 0xFE);
  r.poke(0x39, 0x01);
  r.poke(0x45, 0x03);
  EXPECT_EQ(ops().GetStatusBits4(), 0x0D);
  r.poke(0x49, 0x00);
  r.poke(0x4A, 0x01);
  EXPECT_EQ(ops().GetStatusBits2(), 0x02);
  trace().clear();
  ops().GetStatusBits4();
  EXPECT_EQ(registerTraffic(), (Words{"6E:r35=01", "6E:r38=FE", "6E:r39=01", "6E:r45=03"}));
  trace().clear();
  ops().GetStatusBits2();
  EXPECT_EQ(registerTraffic(), (Words{"6E:r49=00", "6E:r4A=01"}));
}

TEST_F(Variant0, EventsAreReadAsAWordAndClearedByWritingOnes) {
  boot();
  auto &r = pmic->primary();  // presets through the side interface
  r.poke(0x20, 0x12);
  r.poke(0x21, 0x34);
  r.poke(0x22, 0x81);
  EXPECT_EQ(ops().GetEventWord(), 0x1234);
  UINT8 events = 0;
  EXPECT_EQ(ops().GetEventsA(&events), EFI_SUCCESS);
  EXPECT_EQ(events, 0x81);
  trace().clear();
  ops().ClearEventWord();
  ops().ClearEventsA();
  EXPECT_EQ(registerWrites(), (Words{"6E:w20=FF", "6E:w21=FF", "6E:w22=FF"}));
  // registerWrites above has let the bus settle, so a direct peek sees the final state. The zeros
  // come from the model, which clears event bits that are written as one.
  EXPECT_EQ(r.peek(0x20), 0);
  EXPECT_EQ(r.peek(0x21), 0);
  EXPECT_EQ(r.peek(0x22), 0);
}

TEST_F(Variant0, ControlRegisterIsSavedMaskedAndRestored) {
  boot();
  pmic->primary().poke(0x26, 0x5A);
  UINT8 saved = 0;
  EXPECT_EQ(ops().SaveAndMaskControl(&saved), EFI_SUCCESS);
  EXPECT_EQ(saved, 0x5A);
  // 0x5A becomes 0x50: the bits set in the low half are cleared and the high half stays.
  EXPECT_EQ(primary(0x26), 0x50);
  // The saved byte goes back as it is, with no read first, as the traffic below shows.
  EXPECT_EQ(ops().RestoreControl(saved), EFI_SUCCESS);
  EXPECT_EQ(primary(0x26), 0x5A);
  EXPECT_EQ(registerTraffic(), (Words{"6E:r26=5A", "6E:w26=50", "6E:w26=5A"}));
}

// A PMIC that does not answer: every read is 0xFF and the operations report
// what follows from that; only the writes report the failure.
TEST_F(Variant0, ASilentPmicGivesTheResultsOfAllOnesReads) {
  boot();
  pmic->setResponding(false);
  EXPECT_EQ(ops().ReadRegister(0x10), 0xFF);
  EXPECT_EQ(ops().ReadSecondaryRegister(0x10), 0xFF);
  EXPECT_TRUE(EFI_ERROR(ops().WriteRegister(0x10, 1)));
  EXPECT_TRUE(EFI_ERROR(ops().WriteSecondaryRegister(0x10, 1)));
  EXPECT_TRUE(ops().IsVbusPresent());
  EXPECT_TRUE(ops().IsDcInPresent());
  EXPECT_TRUE(ops().IsBatteryPresent());
  EXPECT_FALSE(ops().QueryStateA());
  EXPECT_FALSE(ops().QueryStateB());
  EXPECT_EQ(ops().GetStatusBits4(), 0x0F);
  EXPECT_EQ(ops().GetStatusBits2(), 0x03);
  EXPECT_EQ(ops().GetEventWord(), 0xFFFF);
  UINT8 a = 0, b = 0, events = 0;
  // Success even though nothing answered: a caller can tell only from the 0xFF bytes, not from the
  // status.
  EXPECT_EQ(ops().GetDeviceId(&a, &b), EFI_SUCCESS);
  EXPECT_EQ(a, 0xFF);
  EXPECT_EQ(b, 0xFF);
  EXPECT_EQ(ops().GetEventsA(&events), EFI_SUCCESS);
  EXPECT_EQ(events, 0xFF);
  UINT8 saved = 0;
  // The error comes from the write. saved is filled with 0xFF from the failed read all the same,
  // so after an error it is not the register's former value.
  EXPECT_TRUE(EFI_ERROR(ops().SaveAndMaskControl(&saved)));
  EXPECT_EQ(saved, 0xFF);
  EXPECT_TRUE(EFI_ERROR(ops().RestoreControl(0x12)));
  EXPECT_TRUE(EFI_ERROR(ops().SetOutputControl(1))) << "the write failed: the output was not switched";
  // The revision reads as 0xFF and not 0x1F, so there is no fixup to apply and no write that could
  // fail.
  EXPECT_EQ(ops().ApplyRevisionFixup(), EFI_SUCCESS);
  EXPECT_TRUE(ops().IsBatteryIdValid());  // a stub: no measurement at all
}

// ---- The write-protected registers ----

TEST_F(Variant0, ProtectedSettingsChangeOnlyInsideTheUnlock) {
  boot();
  EXPECT_EQ(ops().WriteSecondaryRegister(0x20, 0x11), EFI_SUCCESS);  // locked: the PMIC ignores it
  // The success above says that the bytes were acknowledged, not that the register changed.
  EXPECT_EQ(secondary(0x20), 0x00);
  trace().clear();

  ops().ApplyProtectedSettings();
  EXPECT_EQ(secondary(0x20), 0x36);
  EXPECT_EQ(secondary(0x21), 0x49);
  EXPECT_EQ(secondary(0x22), 0xE3);
  EXPECT_FALSE(pmic->protectedWindowOpen());
  // The locked write at the start left no entry here: this list is about writes that came before
  // the lock logic had settled.
  EXPECT_TRUE(pmic->ignoredWrites().empty());
  settle();
  const auto accesses = model::decodeRegisterAccesses(trace().all<model::I2cTransaction>());
  // Four key bytes to 0x09, the three settings at 0x20 to 0x22, and a last write to 0x09 that
  // closes the window.
  ASSERT_EQ(accesses.size(), 8u);
  for (std::size_t i = 0; i < accesses.size(); i++) {
    EXPECT_EQ(accesses[i].address, 0x5E);
    EXPECT_FALSE(accesses[i].read);
    EXPECT_EQ(accesses[i].reg, (i < 4 || i == 7) ? 0x09 : 0x20 + (i - 4));
  }
  // Every write, key bytes included, is followed by a 50 us wait before the next.
  const auto waits = testing_support::timerWaits(trace(), 49'000);
  ASSERT_EQ(waits.size(), 8u);
  // There is one wait per write, the last included, but the last write has no successor to compare
  // with, so the loop stops one short.
  for (std::size_t i = 0; i + 1 < accesses.size(); i++) {
    EXPECT_LT(accesses[i].start, waits[i].start) << i;
    EXPECT_LT(waits[i].end, accesses[i + 1].start) << i;
  }

  ops().WriteSecondaryRegister(0x21, 0x00);  // re-locked again
  EXPECT_EQ(secondary(0x21), 0x49);
}

TEST_F(Variant0, RevisionFixupWritesBehindItsLockOnlyForRevision1F) {
  boot();  // revision 0x2B
  EXPECT_EQ(ops().ApplyRevisionFixup(), EFI_SUCCESS);
  EXPECT_TRUE(registerWrites().empty());

  pmic->primary().poke(0x00, 0x1F);
  ops().WriteRegister(0xF5, 0x50);  // locked: ignored
  EXPECT_EQ(primary(0xF5), 0x00);
  trace().clear();
  EXPECT_EQ(ops().ApplyRevisionFixup(), EFI_SUCCESS);
  EXPECT_EQ(primary(0xF5), 0x50);
  EXPECT_FALSE(pmic->revisionWindowOpen()) << "the PMIC's own re-lock sequence closed it";
  EXPECT_TRUE(pmic->ignoredWrites().empty()) << "every write came after the lock logic settled";
  const Words traffic = registerTraffic();
  // Two identification reads, three writes to 0xFC at the secondary address that open the lock,
  // the guarded write at the primary address, and three more writes to 0xFC that close it.
  ASSERT_EQ(traffic.size(), 9u);
  EXPECT_EQ(traffic[0], "6E:r00=1F");  // the device identification, both registers
  EXPECT_EQ(traffic[1], "6E:r01=01");
  for (std::size_t i : {2u, 3u, 4u, 6u, 7u, 8u}) EXPECT_EQ(traffic[i].substr(0, 6), "5E:wFC") << i;
  EXPECT_EQ(traffic[5], "6E:wF5=50");
}

// The PMIC's lock logic, not the driver's intent: key bytes that come faster
// than the lock settles are ignored, so the window stays shut and a later
// write to a guarded register changes nothing.
TEST_F(Variant0, KeyBytesInsideTheSettleTimeAreIgnoredByThePmic) {
  boot();
  // The writes are issued back to back with no wait between them. The first key byte is taken; the
  // second comes too early and is the first one dropped, which the last check confirms.
  for (std::uint8_t key : Variant0Pmic::kProtectedKey) ops().WriteSecondaryRegister(0x09, key);
  ops().WriteSecondaryRegister(0x20, 0x36);
  EXPECT_FALSE(pmic->protectedWindowOpen());
  EXPECT_EQ(secondary(0x20), 0x00);
  ASSERT_FALSE(pmic->ignoredWrites().empty());
  EXPECT_EQ(pmic->ignoredWrites()[0].reg, 0x09);
  EXPECT_EQ(pmic->ignoredWrites()[0].value, Variant0Pmic::kProtectedKey[1]);
}

}  // namespace
