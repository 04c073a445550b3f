// Variant 1 through mPmicOps of a booted image, on the variant-1 PMIC model
// at 0x5E on bus 6 and the charger model at 0x6B on bus 2.
#include <gtest/gtest.h>

#include <memory>

#include "model/devices/charger.h"
#include "model/devices/variant1_pmic.h"
#include "tests/pmic/guarded_pmic_test_support.h"
#include "tests/support/platform_test_support.h"

namespace {

using guarded_pmic::kStepping2;
using model::Nanoseconds;

class Variant1 : public guarded_pmic::GuardedPmicTest {
 protected:
  std::shared_ptr<model::Variant1Pmic> pmic;
  std::shared_ptr<model::Charger> charger = std::make_shared<model::Charger>();
  model::RegisterFileDevice &regs() { return pmic->registers(); }

  model::Scenario scenario(const model::Variant1PmicConfig &config = {}, std::uint8_t revision = kStepping2) {
    pmic = std::make_shared<model::Variant1Pmic>(config);
    model::Scenario s = scenarioFor(1, revision);
    model::Variant1Pmic::attach(pmic, s.machine);
    model::Charger::attach(charger, s.machine);
    return s;
  }
  void bootWith(const model::Variant1PmicConfig &config = {}) { boot(scenario(config)); }
};

// ---- InitPlatform ----

struct TrimCase {
  std::uint8_t source;
  std::uint8_t field;  // bits 7..2 written
};

// The two derived fields, from bytes 3 and 2 of power-unit register 0x137,
// with bits 1..0 of the PMIC registers kept.
TEST_F(Variant1, InitPlatformDerivesRegisters23And22FromPowerUnitRegister137) {
  const TrimCase cases[] = {{50, 0x00}, {51, 0x00}, {52, 0x00}, {53, 0x04}, {49, 0xFC},
                            {0, 0x9C},  {177, 0xFC}, {255, 0x98}};
  for (const auto &high : cases) {
    const auto &low = cases[(&high - cases + 3) % std::size(cases)];
    model::Scenario s = scenario({.registers = {{0x23, 0xFF}, {0x22, 0x02}}});
    s.machine.powerUnit.registers[0x137] = std::uint32_t{high.source} << 24 | std::uint32_t{low.source} << 16 | 0xABCD;
    boot(s);
    EXPECT_EQ(ops().InitPlatform(), EFI_SUCCESS);
    EXPECT_EQ(regs().peek(0x23), high.field | 0x03) << int(high.source);
    EXPECT_EQ(regs().peek(0x22), low.field | 0x02) << int(low.source);
  }
}

// The same steps at every stepping: the power unit, the platform registers,
// the derived fields, the discarded read of 0xFED030B0 right before its
// write, then the table.
TEST_F(Variant1, InitPlatformSetsThePowerUnitAndPlatformRegistersThenTheTable) {
  for (const std::uint8_t revision : {guarded_pmic::kStepping0, guarded_pmic::kStepping1, kStepping2}) {
    model::Scenario s = scenario({.registers = {{0x10, 0xF3}, {0x01, 0x40}}}, revision);
    s.machine.powerUnit.registers[0x006] = 0x0800'00F0;  // bit 27 set, bit 26 clear
    s.machine.fixedRegisters[0xFED030BC] = 0x10;
    s.machine.fixedRegisters[0xFED030B0] = 0x5555;
    boot(s);
    EXPECT_EQ(ops().InitPlatform(), EFI_SUCCESS);
    EXPECT_EQ(machine().powerUnit().value(0x006), 0x0400'00F0u);
    EXPECT_EQ(machine().fixedRegister(0xFED030BC), 0x16u);
    EXPECT_EQ(machine().fixedRegister(0xFED030B0), 0x000C0621u);
    const std::vector<std::string> w = writes();
    const std::vector<std::string> table = {"5E:w10=FF", "5E:w4E=1D", "5E:w4D=1D", "5E:w4C=1D", "5E:w47=1D",
                                            "5E:w49=31", "5E:w4A=59", "5E:w4B=59", "5E:w01=41", "5E:w27=59"};
    ASSERT_EQ(w.size(), 12u) << int(revision);
    EXPECT_EQ(std::vector<std::string>(w.begin() + 2, w.end()), table) << int(revision);
    EXPECT_EQ(machine().powerUnit().value(0x10E) & 1, 0u);

    // The primitive accesses to 0xFED030B0, and the I2C segments before and after its write.
    std::string modeAccesses;
    std::size_t segmentsBefore = 0, segmentsAfter = 0;
    bool modeWritten = false;
    const model::PrimitiveAccess *previous = nullptr;
    for (const auto &r : trace().records()) {
      if (const auto *a = std::get_if<model::PrimitiveAccess>(&r.event)) {
        if (a->address == 0xFED030B0) {
          modeAccesses += a->kind == model::AccessKind::MmioRead ? 'r' : 'w';
          if (a->kind == model::AccessKind::MmioWrite) {
            modeWritten = true;
            ASSERT_NE(previous, nullptr);
            EXPECT_EQ(previous->address, 0xFED030B0u) << "the discarded read comes right before the write";
          }
        }
        previous = a;
      }
      if (std::holds_alternative<model::I2cTransaction>(r.event)) ++(modeWritten ? segmentsAfter : segmentsBefore);
    }
    EXPECT_EQ(modeAccesses, "rw") << int(revision);
    EXPECT_EQ(segmentsBefore, 2u * 3u) << "the two derived fields, read and written";
    EXPECT_EQ(segmentsAfter, 10u * 3u) << "the table, each record read and written";
  }
}

// The power unit's firmware uses bus 6 all along; at stepping 2 the driver
// only ever drives it holding the semaphore.
TEST_F(Variant1, InitPlatformNeverCollidesWithThePowerUnit) {
  model::Scenario s = scenario();
  for (Nanoseconds t = 0; t < 200'000'000; t += 700'000) s.machine.powerUnit.busUsage.push_back({t, t + 150'000});
  boot(s);
  EXPECT_EQ(ops().InitPlatform(), EFI_SUCCESS);
  EXPECT_EQ(ops().InitInterrupts(), EFI_SUCCESS);
  UINT8 type;
  (VOID) ops().DetectChargerType(&type);
  flush();
  EXPECT_TRUE(collisions().empty());
  EXPECT_EQ(regs().peek(0x27), 0x59);
  EXPECT_EQ(regs().peek(0x02), 0xC0);
}

// ---- Events and status ----

TEST_F(Variant1, EventRegisterMappings) {
  struct Case {
    std::uint8_t reg12;
    UINT8 eventsA;
    UINT32 eventsB;
  };
  const Case cases[] = {{0x00, 0, 0}, {0x01, 0x01, 0}, {0x02, 0x04, 0}, {0x04, 0x02, 0},
                        {0x20, 0, 0x08}, {0x40, 0, 0x10}, {0x80, 0, 0x04}, {0xE7, 0x07, 0x1C}};
  bootWith();
  for (const auto &c : cases) {
    regs().poke(0x12, c.reg12);
    UINT8 a = 0xEE;
    UINT32 b = 0xEEEE;
    EXPECT_EQ(ops().GetEventsA(&a), EFI_SUCCESS);
    EXPECT_EQ(ops().GetEventsB(&b), EFI_SUCCESS);
    EXPECT_EQ(a, c.eventsA) << int(c.reg12);
    EXPECT_EQ(b, c.eventsB) << int(c.reg12);
    EXPECT_EQ(ops().GetEventWord(), c.eventsB);
  }
  trace().clear();
  EXPECT_EQ(ops().GetEventsA(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ops().GetEventsB(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ops().GetEventsC(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(traffic().empty());
}

TEST_F(Variant1, ClearingWritesOnesToTheEventBits) {
  bootWith({.registers = {{0x12, 0xFF}}});
  ops().ClearEventsA();
  EXPECT_EQ(regs().peek(0x12), 0xE0);
  EXPECT_EQ(ops().ClearEventsB(), EFI_SUCCESS);
  EXPECT_EQ(regs().peek(0x12), 0x00);
  EXPECT_EQ(writes(), (std::vector<std::string>{"5E:w12=1F", "5E:w12=E0"}));
}

TEST_F(Variant1, StatusQueries) {
  struct Case {
    std::uint8_t reg03;
    UINT32 eventsC;
    BOOLEAN vbus;
    BOOLEAN stateA;
  };
  const Case cases[] = {{0x00, 0, FALSE, TRUE}, {0x10, 0x04, FALSE, TRUE}, {0x20, 0x01, TRUE, TRUE},
                        {0x31, 0x05, TRUE, FALSE}, {0x01, 0, FALSE, FALSE}};
  bootWith({.registers = {{0x00, 0b10'101'011}}});
  for (const auto &c : cases) {
    regs().poke(0x03, c.reg03);
    UINT32 events = 0xEE;
    EXPECT_EQ(ops().GetEventsC(&events), EFI_SUCCESS);
    EXPECT_EQ(events, c.eventsC);
    EXPECT_EQ(ops().IsVbusPresent(), c.vbus);
    EXPECT_EQ(ops().QueryStateA(), c.stateA);
  }
  UINT8 first = 0, second = 0;
  EXPECT_EQ(ops().GetDeviceId(&first, &second), EFI_SUCCESS);
  EXPECT_EQ(first, 0b10);
  EXPECT_EQ(second, 0b101);
}

TEST_F(Variant1, SilentPmicFailedReadsAre0xFF) {
  model::Scenario s = scenario();
  pmic->registers().setResponding(false);
  boot(s);
  UINT8 a = 0xEE;
  EXPECT_EQ(ops().ReadRegister(0x12), 0xFF);
  EXPECT_EQ(ops().GetEventsA(&a), EFI_DEVICE_ERROR);
  EXPECT_EQ(a, 0);
  UINT32 b = 0;
  EXPECT_EQ(ops().GetEventsB(&b), EFI_SUCCESS);
  EXPECT_EQ(b, 0x1Cu);
  EXPECT_FALSE(ops().QueryStateA());
  EXPECT_TRUE(ops().IsVbusPresent());
  EXPECT_EQ(ops().TakeEvents(), 0xFF);
  EXPECT_EQ(ops().WriteRegister(0x10, 0x01), EFI_SUCCESS);
}

// An event that arrives between the read and the write-back stays pending:
// TakeEvents acknowledges exactly the byte it read.
TEST_F(Variant1, EventArrivingAfterTheReadIsNotAcknowledged) {
  bootWith({.registers = {{0x12, 0x21}}, .eventAfterRead = 0x82});
  EXPECT_EQ(ops().TakeEvents(), 0x21);
  EXPECT_EQ(regs().peek(0x12), 0x82);
}

// ---- TPL ----

TEST_F(Variant1, PeekAndTakeEventsAccessTheEventRegisterAtHighLevel) {
  bootWith({.registers = {{0x12, 0x21}}});
  const EFI_TPL before = platform().firmware().currentTpl();
  UINT64 events = 0xEEEE;
  EXPECT_EQ(ops().PeekEvents(&events), EFI_SUCCESS);
  EXPECT_EQ(events, 0x21u);
  EXPECT_EQ(regs().peek(0x12), 0x21);  // not cleared
  EXPECT_EQ(ops().TakeEvents(), 0x21);
  EXPECT_EQ(regs().peek(0x12), 0x00);  // acknowledged
  EXPECT_EQ(platform().firmware().currentTpl(), before);
  EXPECT_TRUE(platform().firmware().tplMisuses().empty());
  // Every access, semaphore and bus, lies between the raise and the restore.
  EXPECT_EQ(guarded_pmic::squeezed(guarded_pmic::eventOrder(trace())), "TWIWtTWIWIWt");
  const auto raises = testing_support::callsTo(trace(), "RaiseTPL");
  ASSERT_EQ(raises.size(), 2u);
  EXPECT_EQ(raises[0].subject, "31");
  const auto restores = testing_support::callsTo(trace(), "RestoreTPL");
  ASSERT_EQ(restores.size(), 2u);
  EXPECT_EQ(restores[0].subject, std::to_string(before));

  regs().poke(0x12, 0xE0);  // no event in bits 3..0
  events = 0xEEEE;
  EXPECT_EQ(ops().PeekEvents(&events), EFI_SUCCESS);
  EXPECT_EQ(events, 0u);
}

// ---- ADC ----

struct VoltageCase {
  std::uint8_t calibration;
  std::uint16_t raw;
  UINT16 millivolts;
};
void PrintTo(const VoltageCase &c, std::ostream *os) {
  *os << "calibration " << int(c.calibration) << " raw " << c.raw;
}

class Variant1Voltage : public Variant1, public ::testing::WithParamInterface<VoltageCase> {};

TEST_P(Variant1Voltage, ConvertsTheCalibratedReading) {
  const VoltageCase &c = GetParam();
  bootWith({.registers = {{0x53, c.calibration}}, .adcReading = c.raw});
  EXPECT_EQ(ops().GetBatteryVoltage(), c.millivolts);
  EXPECT_EQ(regs().peek(0x18), 0x10);
  EXPECT_EQ(regs().peek(0x01) & 0x04, 0);  // the result was taken
}

INSTANTIATE_TEST_SUITE_P(
    Calibrations, Variant1Voltage,
    ::testing::Values(VoltageCase{0x00, 0, 0}, VoltageCase{0x00, 1, 4}, VoltageCase{0x00, 512, 2400},
                      VoltageCase{0x00, 1023, 4795}, VoltageCase{0x07, 1023, 4743}, VoltageCase{0x08, 1023, 4851},
                      VoltageCase{0x2F, 512, 2395}, VoltageCase{0x5A, 300, 1396},
                      // A reading below the offset is the bottom of the range, not a wrapped difference.
                      VoltageCase{0xF0, 3, 0}, VoltageCase{0x58, 4, 0}, VoltageCase{0x50, 5, 0}));

TEST_F(Variant1, ConversionSequenceAndAWaitingResult) {
  bootWith({.registers = {{0x18, 0x10}, {0x50, 0x06}}, .adcReading = 0x2A5});  // the reference is on
  EXPECT_EQ(ops().ReadAdcRaw(), 0x2A5);
  EXPECT_EQ(pmic->conversions(), 1u);
  const auto t = traffic();
  ASSERT_GE(t.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + 6),
            (std::vector<std::string>{"5E:r01=00", "5E:r50=06", "5E:w50=26", "5E:r50=26", "5E:w50=20", "5E:w50=21"}));
  EXPECT_EQ(std::vector<std::string>(t.end() - 3, t.end()),
            (std::vector<std::string>{"5E:r54=02", "5E:r55=A5", "5E:w01=04"}));

  regs().poke(0x01, 0x04);  // a result is waiting
  regs().poke(0x54, 0x01);
  regs().poke(0x55, 0x11);
  trace().clear();
  EXPECT_EQ(ops().ReadAdcRaw(), 0x111);
  EXPECT_EQ(pmic->conversions(), 1u);
  EXPECT_EQ(traffic(), (std::vector<std::string>{"5E:r01=04", "5E:r54=01", "5E:r55=11", "5E:w01=04"}));
}

// The ADC shows completion in two places at two moments, its result only at
// the later one: whichever comes first, the driver waits for both and reads
// the new result, never the one left from before.
TEST_F(Variant1, ConversionIsCompleteOnlyWhenReadyAndStartClearedBothShow) {
  for (const bool readyFirst : {false, true}) {
    bootWith({.registers = {{0x18, 0x10}, {0x54, 0x01}, {0x55, 0x11}},
              .conversionTime = 3'000'000,
              .adcReading = 0x2A5,
              .flagSkew = 2'500'000,
              .readyBeforeStartClears = readyFirst});
    EXPECT_EQ(ops().ReadAdcRaw(), 0x2A5) << (readyFirst ? "ready first" : "start bit first");
    EXPECT_EQ(regs().peek(0x01) & 0x04, 0);
  }
}

// The ADC takes a start only with its settings in place: a voltage start
// without the reference, or any start without the enable bit, leaves the
// start bit set and no result; an identification start leaves the voltage
// result and the ready bit alone.
TEST_F(Variant1, TheAdcStartsOnlyWithItsSettingsInPlace) {
  bootWith({.registers = {{0x54, 0x01}, {0x55, 0x11}, {0x58, 0x00}, {0x59, 0x22}}, .adcReading = 0x2A5});
  EXPECT_EQ(ops().ReadAdcRaw(), 0);  // the reference is off
  EXPECT_EQ(pmic->conversions(), 0u);
  regs().poke(0x18, 0x10);
  regs().poke(0x50, 0x00);
  ops().WriteRegister(0x50, 0x01);  // no enable
  EXPECT_EQ(pmic->conversions(), 0u);
  regs().poke(0x50, 0x00);
  EXPECT_TRUE(ops().IsBatteryIdValid());  // the default identification reading, 0x123
  EXPECT_EQ(pmic->conversions(), 1u);
  EXPECT_EQ(regs().peek(0x55), 0x11);
  EXPECT_EQ(regs().peek(0x01) & 0x04, 0);
  EXPECT_EQ(regs().peek(0x59), 0x23);
}

// A conversion that never completes ends after 1000 polls with 0.
TEST_F(Variant1, ConversionThatNeverCompletesGives0WithinItsBound) {
  bootWith({.conversionTime = std::nullopt});
  const Nanoseconds before = now();
  EXPECT_EQ(ops().ReadAdcRaw(), 0);
  EXPECT_LT(now() - before, 1'000'000'000u);
  std::size_t resultReads = 0, polls = 0;
  for (const auto &a : traffic()) {
    resultReads += a.rfind("5E:r54", 0) == 0 || a.rfind("5E:r55", 0) == 0;
    polls += a.rfind("5E:r01", 0) == 0;
  }
  EXPECT_EQ(resultReads, 0u);
  EXPECT_EQ(polls, 1u + 1000u);
  EXPECT_EQ(ops().GetBatteryVoltage(), 0);
}

TEST_F(Variant1, BatteryIdAcceptedBelow896) {
  for (const auto &[reading, valid] : {std::pair{895, TRUE}, std::pair{896, FALSE}, std::pair{0, TRUE}}) {
    bootWith({.batteryIdReading = static_cast<std::uint16_t>(reading)});
    EXPECT_EQ(ops().IsBatteryIdValid(), valid) << reading;
    EXPECT_EQ(writes().front(), "5E:w50=A5");
  }
}

// The choice for another PMIC type: no measurement, FALSE.
TEST_F(Variant1, BatteryIdOnAnotherPmicTypeIsNotAccepted) {
  model::Scenario s = scenario({.batteryIdReading = 0x10});
  s.firmware.platformInfo->pmicType = 2;
  boot(s);
  EXPECT_FALSE(SelectPmicOps(1)->IsBatteryIdValid());
  EXPECT_TRUE(traffic().empty());
  EXPECT_TRUE(sideband().empty());
}

// The choice for a conversion that never completes: FALSE after 1000 polls.
TEST_F(Variant1, BatteryIdConversionThatNeverCompletesIsNotAccepted) {
  bootWith({.conversionTime = std::nullopt, .batteryIdReading = 0x10});
  const Nanoseconds before = now();
  EXPECT_FALSE(ops().IsBatteryIdValid());
  EXPECT_LT(now() - before, 1'000'000'000u);
  const auto t = traffic();
  EXPECT_EQ(t.size(), 1u + 1000u);
  EXPECT_EQ(t.back(), "5E:r50=A5");
}

// ---- Counters and the verified setting ----

TEST_F(Variant1, CountersAreReadLeastSignificantByteFirst) {
  bootWith({.registers = {{0x63, 0x12}, {0x64, 0x34}, {0x65, 0x56}, {0x66, 0x78}, {0x67, 0x9A}, {0x68, 0xBC},
                          {0x69, 0xDE}}});
  EXPECT_EQ(ops().ReadCounter32(), 0x12345678u);
  EXPECT_EQ(ops().ReadCounter24(), 0x009ABCDEu);
  EXPECT_EQ(traffic(), (std::vector<std::string>{"5E:r66=78", "5E:r65=56", "5E:r64=34", "5E:r63=12", "5E:r69=DE",
                                                 "5E:r68=BC", "5E:r67=9A"}));
}

TEST_F(Variant1, WriteVerifySetting) {
  bootWith({.verifyReadsBit7 = true});  // reads back 0xD9
  EXPECT_EQ(ops().WriteVerifySetting(), EFI_SUCCESS);
  EXPECT_EQ(traffic(), (std::vector<std::string>{"5E:w27=59", "5E:r27=D9"}));

  regs().define(0x27, {.readOnly = 0xFF});  // never takes the value
  regs().poke(0x27, 0x00);
  trace().clear();
  const Nanoseconds before = now();
  EXPECT_EQ(ops().WriteVerifySetting(), EFI_TIMEOUT);
  EXPECT_EQ(traffic().size(), 40u);
  EXPECT_LT(now() - before, 100'000'000u);
}

// ---- Charger ----

TEST_F(Variant1, InitChargerWritesTheChargerThenThePmic) {
  bootWith();
  EXPECT_EQ(ops().InitCharger(), EFI_SUCCESS);
  EXPECT_EQ(writes(), (std::vector<std::string>{"6B:w00=35", "6B:w01=1A", "6B:w02=80", "6B:w03=11", "6B:w04=D6",
                                                "6B:w05=8C", "5E:w60=00", "5E:w60=3D"}));
}

TEST_F(Variant1, DetectChargerTypeFromBits7To6OfRegister08) {
  struct Case {
    std::uint8_t reg08;
    UINT8 type;
    BOOLEAN found;
  };
  for (const Case &c : {Case{0x3F, 0, FALSE}, Case{0x40, 3, TRUE}, Case{0x80, 1, TRUE}, Case{0xC0, 2, TRUE}}) {
    charger = std::make_shared<model::Charger>(model::ChargerConfig{.registers = {{0x08, c.reg08}}});
    bootWith();
    UINT8 type = 0xEE;
    EXPECT_EQ(ops().DetectChargerType(&type), c.found);
    EXPECT_EQ(type, c.type);
  }
  charger->registers().setResponding(false);  // a failed read gives 0xFF: field 3
  UINT8 type = 0xEE;
  EXPECT_TRUE(ops().DetectChargerType(&type));
  EXPECT_EQ(type, 2);
}

TEST_F(Variant1, ConfigureChargerInputByType) {
  struct Case {
    std::uint8_t field;
    std::vector<std::string> input;  // the accesses to charger register 0x00
  };
  const Case cases[] = {{0, {}}, {2, {"6B:r00=F7", "6B:w00=F2"}}, {3, {"6B:r00=F7", "6B:w00=F5"}},
                        {1, {"6B:r00=F7", "6B:w00=F5"}}};
  for (const auto &c : cases) {
    charger = std::make_shared<model::Charger>(model::ChargerConfig{.registers = {{0x00, 0xF7}}});
    charger->setTypeField(c.field);
    bootWith();
    EXPECT_EQ(ops().ConfigureChargerInput(0x12345678), EFI_SUCCESS);
    std::vector<std::string> input;
    for (const auto &a : traffic())
      if (a.rfind("6B:r00", 0) == 0 || a.rfind("6B:w00", 0) == 0) input.push_back(a);
    EXPECT_EQ(input, c.input) << int(c.field);
  }
}

}  // namespace
