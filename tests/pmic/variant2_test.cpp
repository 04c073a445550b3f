// Variant 2 through mPmicOps of a booted image, on the variant-2 PMIC model
// at 0x34 on bus 6.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "model/devices/variant2_pmic.h"
#include "tests/pmic/guarded_pmic_test_support.h"

namespace {

using guarded_pmic::kStepping2;
using model::Nanoseconds;

// Runs the variant-2 operations against a register-level PMIC model and judges them by the
// registers left behind, the exact order of bus traffic and the model time spent. A test builds a
// scenario, may preset power-unit or fixed platform registers in it, boots it, and then calls
// through ops(). Building a scenario also replaces the PMIC model, so regs() is usable only
// afterwards and refers to the newest one. Expected traffic is text such as "34:w26=DD": device
// address, direction, register, value. The table tests compute their expected writes from a local
// copy of the records.
class Variant2 : public guarded_pmic::GuardedPmicTest {
 protected:
  // Null until scenario() runs; regs() dereferences it without a check.
  std::shared_ptr<model::Variant2Pmic> pmic;
  model::RegisterFileDevice &regs() { return pmic->registers(); }

  // Returns the scenario unbooted, because machine state such as power-unit registers has to be
  // preset before boot() takes it.
  model::Scenario scenario(const model::Variant2PmicConfig &config = {}, std::uint8_t revision = kStepping2) {
    // A new model for each call keeps register values and the detection count of one loop round
    // out of the next.
    pmic = std::make_shared<model::Variant2Pmic>(config);
    model::Scenario s = scenarioFor(2, revision);
    model::Variant2Pmic::attach(pmic, s.machine);
    return s;
  }
  void bootWith(const model::Variant2PmicConfig &config = {}) { boot(scenario(config)); }
  // The accesses to one register, in order.
  std::vector<std::string> accessesTo(std::uint8_t reg) {
    char key[8];
    // The register's two hex digits sit at index 4 of an entry, after "34:" and the direction
    // letter. They are upper case, so the key must be formatted with %02X to match.
    std::snprintf(key, sizeof key, "%02X", reg);
    std::vector<std::string> out;
    for (const auto &a : traffic())
      if (a.substr(4, 2) == key) out.push_back(a);
    return out;
  }
};

// ---- InitPlatform ----

TEST_F(Variant2, InitPlatformPowerUnitSettingsOnlyFromStepping2) {
  for (const std::uint8_t revision : {guarded_pmic::kStepping0, guarded_pmic::kStepping1, kStepping2}) {
    model::Scenario s = scenario({}, revision);
    s.machine.powerUnit.registers[0x006] = 0x0800'0000;
    s.machine.powerUnit.registers[0x007] = 0x11;
    s.machine.fixedRegisters[0xFED030BC] = 0x10;
    boot(s);
    EXPECT_EQ(ops().InitPlatform(), EFI_SUCCESS);
    flush();
    const bool shared = revision == kStepping2;
    // At stepping 2 bit 27 is cleared and bit 26 set; at the earlier steppings the preset value
    // must survive untouched.
    EXPECT_EQ(machine().powerUnit().value(0x006), shared ? 0x0400'0000u : 0x0800'0000u);
    // Going from 0x11 to 0x111 shows that bit 8 is added while the bits already set are kept.
    EXPECT_EQ(machine().powerUnit().value(0x007), shared ? 0x111u : 0x11u);
    EXPECT_EQ(machine().fixedRegister(0xFED030BC), shared ? 0x12u : 0x10u);
    // From here on the expectations hold at every stepping tested: the board register is read
    // exactly once, and the curve and platform table are applied.
    EXPECT_EQ(count(model::AccessKind::MmioRead, 0xFED8C438), 1u);
    EXPECT_EQ(machine().fixedRegister(0xFED030B0), 0x00070221u);
    EXPECT_EQ(regs().peek(0xDF), 0x64);  // the curve
    EXPECT_EQ(regs().peek(0x85), 0x04);  // the last record of the platform table
  }
}

TEST_F(Variant2, InitPlatformChoosesCurveAndCalibrationByBit0Of0xFED8C438) {
  struct Case {
    std::uint32_t board;
    std::uint8_t e1, bb, c9, ca;
  };
  // The two board values are complements: one has every bit set except bit 0, the other only bit
  // 0. A choice that looked at another bit would fail one of the rows.
  for (const Case &c : {Case{0xFFFFFFFE, 0x1B, 0x59, 0x03, 0x04}, Case{0x00000001, 0x51, 0x45, 0x02, 0x03}}) {
    model::Scenario s = scenario();
    s.machine.fixedRegisters[0xFED8C438] = c.board;
    boot(s);
    EXPECT_EQ(ops().InitPlatform(), EFI_SUCCESS);
    EXPECT_EQ(regs().peek(0xE0), 0x97);
    EXPECT_EQ(regs().peek(0xE1), c.e1);
    EXPECT_EQ(regs().peek(0xBA), 0xC0);
    EXPECT_EQ(regs().peek(0xBB), c.bb);
    EXPECT_EQ(regs().peek(0xC9), c.c9);
    EXPECT_EQ(regs().peek(0xCA), c.ca);
    std::vector<std::string> curve;
    // A register whose first hex digit is C or D lies in 0xC0 to 0xDF, the 32 curve registers. The
    // calibration writes to 0xE0, 0xE1, 0xBA and 0xBB are thereby left out of the count.
    for (const auto &w : writes())
      if (w.substr(4, 1) == "C" || w.substr(4, 1) == "D") curve.push_back(w.substr(4, 2));
    ASSERT_EQ(curve.size(), 32u);
    EXPECT_EQ(curve.front(), "C0");
    EXPECT_EQ(curve.back(), "DF");
  }
}

// A PMIC already calibrated (0xE0 or 0xE1 non-zero, or unreadable) keeps its calibration.
TEST_F(Variant2, CurveCalibrationOnlyWhileE0AndE1ReadZero) {
  // A non-zero 0xE0 settles the matter alone: it is read once, and neither 0xE1 nor 0xBA is
  // accessed.
  bootWith({.registers = {{0xE0, 0x01}}});
  (VOID) ops().InitPlatform();
  EXPECT_EQ(accessesTo(0xE0), (std::vector<std::string>{"34:rE0=01"}));
  EXPECT_TRUE(accessesTo(0xE1).empty());
  EXPECT_TRUE(accessesTo(0xBA).empty());

  // Here 0xE0 keeps its default, so the check goes on to 0xE1, whose single read then stops the
  // calibration.
  bootWith({.registers = {{0xE1, 0x20}}});
  (VOID) ops().InitPlatform();
  EXPECT_EQ(accessesTo(0xE1), (std::vector<std::string>{"34:rE1=20"}));
  EXPECT_TRUE(accessesTo(0xBB).empty());
}

TEST_F(Variant2, InitPlatformDerivedThresholdAndFixedSequence) {
  // Results below input 70 are not held at 0 but wrap within the byte: 69 gives 0xFF (-1) and 0
  // gives 0xDD (-35). The slope also changes: 70 to 172 rises by 50, about a half per step, while
  // 175 to 255 rises by 20, a quarter per step.
  const std::pair<std::uint8_t, std::uint8_t> cases[] = {{0, 0xDD},   {69, 0xFF},  {70, 0x00},  {71, 0x00},
                                                         {72, 0x00},  {73, 0x01},  {171, 0x32}, {172, 0x32},
                                                         {175, 0x33}, {255, 0x47}};
  for (const auto &[b, t] : cases) {
    model::Scenario s = scenario();
    // The input is the top byte. With the other three bytes all ones, taking the wrong byte would
    // show: input 0 would give 0x47 in place of 0xDD.
    s.machine.powerUnit.registers[0x137] = std::uint32_t{b} << 24 | 0x00FFFFFF;
    boot(s);
    (VOID) ops().InitPlatform();
    char threshold[16];
    std::snprintf(threshold, sizeof threshold, "34:w26=%02X", t);
    const auto w = writes();
    const std::vector<std::string> sequence = {"34:w14=50", threshold,   "34:w25=AD", "34:w14=40", "34:wF4=06",
                                               "34:wF2=84", "34:wFF=01", "34:w09=2D", "34:wFF=00"};
    // The search needs an unbroken run of writes, so another write in between fails the test,
    // while the position of the run is left open. Register 0x14 must hold 0x50 before the
    // threshold and return to 0x40 after 0x25, and 0xFF must be 0x01 just for the write of 0x09.
    const auto at = std::search(w.begin(), w.end(), sequence.begin(), sequence.end());
    EXPECT_NE(at, w.end()) << int(b);
  }
}

// ---- The register tables, in full ----

struct Record {
  // Value bits outside the mask have no effect.
  std::uint8_t reg, mask, value;
};

// The platform table as the PMIC needs it; 0x37 and 0x17 occur twice.
const Record kPlatformTable[] = {
    {0x37, 0x07, 0x01}, {0x92, 0x07, 0x03}, {0x8F, 0x0F, 0x0C}, {0x37, 0x07, 0x00}, {0x14, 0xFF, 0x48},
    {0x24, 0xFF, 0x2C}, {0x23, 0xFF, 0x37}, {0x27, 0xFF, 0xF4}, {0x32, 0xFF, 0x4B}, {0x34, 0xFF, 0x00},
    {0x36, 0xFF, 0x8B}, {0x40, 0xFF, 0xFC}, {0x43, 0xFF, 0x87}, {0x9A, 0xFF, 0x05}, {0x9B, 0xFF, 0xA0},
    {0x9C, 0xFF, 0xD0}, {0x9D, 0xFF, 0x20}, {0x9E, 0xFF, 0x18}, {0x80, 0xFF, 0x00}, {0x17, 0xFF, 0x1A},
    {0x12, 0xFF, 0x7F}, {0x13, 0xFF, 0xFC}, {0x19, 0xFF, 0x12}, {0x1A, 0xFF, 0x16}, {0x1B, 0xFF, 0x16},
    {0x29, 0xFF, 0x1A}, {0x28, 0xFF, 0x15}, {0x17, 0xFF, 0x1A}, {0x16, 0xFF, 0x1A}, {0x84, 0xC0, 0xC0},
    {0x90, 0x07, 0x07}, {0x82, 0x10, 0x10}, {0x85, 0x04, 0x04},
};
// Battery curve 0 from 0xC0 on; curve 1 differs at 0xC9 (0x02) and 0xCA (0x03).
const std::uint8_t kCurve0[32] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x02, 0x03, 0x04,
                                  0x07, 0x0E, 0x17, 0x25, 0x2A, 0x2E, 0x32, 0x35, 0x3A, 0x3F, 0x44,
                                  0x48, 0x4A, 0x4D, 0x51, 0x52, 0x54, 0x58, 0x5C, 0x60, 0x64};

// The writes a table makes on a PMIC whose registers all start at `fill`:
// each record replaces the bits of its mask and keeps the others.
std::vector<std::string> tableWrites(const std::vector<Record> &table, std::uint8_t fill) {
  // Holds the last value written to each register, so a repeated register builds on its earlier
  // record. From 0xFF, the first record for 0x37 gives 0xF9 and the second gives 0xF8.
  std::map<std::uint8_t, std::uint8_t> now;
  std::vector<std::string> out;
  for (const Record &r : table) {
    const std::uint8_t before = now.count(r.reg) ? now[r.reg] : fill;
    // For {0x8F, 0x0F, 0x0C} this gives 0x0C from 0x00 and 0xFC from 0xFF. An entry is produced
    // even if the value does not change, since a write is expected for each record.
    const auto after = static_cast<std::uint8_t>((before & ~r.mask) | (r.value & r.mask));
    now[r.reg] = after;
    char text[16];
    std::snprintf(text, sizeof text, "34:w%02X=%02X", r.reg, after);
    out.push_back(text);
  }
  return out;
}

std::vector<Record> curve(bool curve1) {
  std::vector<Record> out;
  for (std::uint8_t i = 0; i < 32; i++) out.push_back({static_cast<std::uint8_t>(0xC0 + i), 0xFF, kCurve0[i]});
  if (curve1) {
    // Index i stands for register 0xC0 + i, so 9 and 10 are 0xC9 and 0xCA.
    out[9].value = 0x02;
    out[10].value = 0x03;
  }
  return out;
}

// Every table from registers all clear and all set: the values of every
// record, and each mask to the bit.
TEST_F(Variant2, EveryTableWritesItsRecordsInFullFromAnyStartingValue) {
  // Both starting values are needed: from 0x00 a missing one bit shows, and from 0xFF a mask that
  // is too wide or too narrow. The InitGpio record {0x92, 0x07, 0x03} must write 0x03 and 0xFB
  // respectively.
  for (const std::uint8_t fill : {0x00, 0xFF}) {
    const auto boardWith = [&](std::uint32_t board) {
      model::Scenario s = scenario();
      s.machine.fixedRegisters[0xFED8C438] = board;
      boot(s);
      // Filling comes after boot and adds nothing to the recorded writes, as the exact PreInit
      // comparison below relies on. It covers 0xE0 and 0xE1 too, so the curve calibration runs
      // with fill 0x00 and is skipped with 0xFF.
      for (unsigned r = 0; r < 256; r++) regs().poke(static_cast<std::uint8_t>(r), fill);
    };
    boardWith(0);
    ops().PreInit();
    EXPECT_EQ(writes(), tableWrites({{0x8F, 0x04, 0x04}}, fill)) << "PreInit " << int(fill);
    trace().clear();
    ops().InitGpio();
    EXPECT_EQ(writes(), tableWrites({{0x92, 0x07, 0x03}}, fill)) << "InitGpio " << int(fill);
    trace().clear();
    ops().InitInterrupts();
    // No refill is needed although PreInit has already written 0x8F: it set the same bit, so
    // applying the record again gives the same value.
    EXPECT_EQ(writes(), tableWrites({{0x8F, 0x04, 0x04}}, fill)) << "InitInterrupts " << int(fill);
    for (const bool curve1 : {false, true}) {
      boardWith(curve1 ? 1 : 0);
      (VOID) ops().InitPlatform();
      const auto w = writes();
      const auto platform = tableWrites(std::vector<Record>(std::begin(kPlatformTable), std::end(kPlatformTable)), fill);
      // Guards the iterator arithmetic below, which steps back 33 entries from the end.
      ASSERT_GE(w.size(), platform.size() + 32);
      // Expecting values derived from the fill is valid although other writes come first. The
      // fixed sequence and the calibration touch no register that has a partial mask in this
      // table, and 0x14, which they share with it, is replaced whole. A new record with a partial
      // mask must keep to this.
      EXPECT_EQ(std::vector<std::string>(w.end() - 33, w.end()), platform) << int(fill);
      std::vector<std::string> curveWrites;
      for (const auto &x : w)
        if (x[4] == 'C' || x[4] == 'D') curveWrites.push_back(x);
      EXPECT_EQ(curveWrites, tableWrites(curve(curve1), fill)) << "curve " << curve1 << " " << int(fill);
    }
  }
}

TEST_F(Variant2, PlatformTableAppliesAll33RecordsInOrderAfterTheSequence) {
  bootWith();
  (VOID) ops().InitPlatform();
  const auto w = writes();
  ASSERT_GE(w.size(), 33u);
  const std::vector<std::string> tail(w.end() - 33, w.end());
  EXPECT_EQ(tail.front(), "34:w37=01");
  // Indexes 0 and 3 are the two records for 0x37, and 19 and 27 those for 0x17. Merging or
  // reordering the repeats would move them.
  EXPECT_EQ(tail[3], "34:w37=00");
  EXPECT_EQ(tail[19], "34:w17=1A");
  EXPECT_EQ(tail[27], "34:w17=1A");
  EXPECT_EQ(tail.back(), "34:w85=04");
  // The write just before the table is the end of the fixed sequence, so nothing is written
  // between the two.
  EXPECT_EQ(w[w.size() - 34], "34:wFF=00");
}

TEST_F(Variant2, InitPlatformAndChargerNeverCollideWithThePowerUnit) {
  model::Scenario s = scenario();
  // The power unit holds the bus for 150 us out of every 650 us, leaving gaps of 500 us, over the
  // first 400 ms of model time.
  for (Nanoseconds t = 0; t < 400'000'000; t += 650'000) s.machine.powerUnit.busUsage.push_back({t, t + 150'000});
  boot(s);
  EXPECT_EQ(ops().PreInit(), EFI_SUCCESS);
  EXPECT_EQ(ops().InitGpio(), EFI_SUCCESS);
  EXPECT_EQ(ops().InitInterrupts(), EFI_SUCCESS);
  EXPECT_EQ(ops().InitPlatform(), EFI_SUCCESS);
  EXPECT_EQ(ops().InitCharger(), EFI_SUCCESS);
  UINT8 type;
  (VOID) ops().DetectChargerType(&type);
  flush();
  EXPECT_TRUE(collisions().empty());
  // Avoiding collisions by dropping accesses would not pass: these bits show that the settings
  // arrived.
  EXPECT_EQ(regs().peek(0x92) & 0x07, 0x03);
  EXPECT_EQ(regs().peek(0x8F) & 0x0F, 0x0C);
}

// ---- Events and status ----

TEST_F(Variant2, EventsAndTheirClearing) {
  // 0xE7 sets bits 2..0 and 7..5 of 0x02. The A events report the low group as 0x07, and the B
  // events report the high group as 0x1C.
  bootWith({.registers = {{0x02, 0xE7}, {0x48, 0x08}, {0x49, 0x80}}});
  UINT8 a = 0xEE;
  UINT32 b = 0, c = 0;
  EXPECT_EQ(ops().GetEventsA(&a), EFI_SUCCESS);
  EXPECT_EQ(a, 0x07);
  EXPECT_EQ(ops().GetEventsB(&b), EFI_SUCCESS);
  EXPECT_EQ(b, 0x1Cu);
  EXPECT_EQ(ops().GetEventWord(), 0x1C);
  EXPECT_EQ(ops().GetEventsC(&c), EFI_SUCCESS);
  EXPECT_EQ(c, 0x05u);
  // Every bit is set except bits 4..2 of 0x48 and bit 7 of 0x49, and no C event may be reported.
  regs().poke(0x48, 0xE3);
  regs().poke(0x49, 0x7F);
  EXPECT_EQ(ops().GetEventsC(&c), EFI_SUCCESS);
  EXPECT_EQ(c, 0u);
  ops().ClearEventsA();
  EXPECT_EQ(regs().peek(0x02), 0xE0);  // bits 4..0 written back as ones
  EXPECT_EQ(ops().GetEventsA(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ops().GetEventsB(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ops().GetEventsC(nullptr), EFI_INVALID_PARAMETER);
}

// An event that arrives between the read and the write-back stays pending:
// both acknowledge exactly what they read.
TEST_F(Variant2, EventsArrivingAfterTheReadAreNotAcknowledged) {
  // The read sees 0xE2, then bit 0 arrives and makes the register 0xE3. Writing back 0x02 clears
  // bit 1 alone and leaves 0xE1; writing a constant 0x1F would lose the new event.
  bootWith({.registers = {{0x02, 0xE2}}, .eventAfterRead = 0x01});
  ops().ClearEventsA();
  EXPECT_EQ(regs().peek(0x02), 0xE1);  // bit 1 acknowledged, bit 0 new, bits 7..5 not A events
  // TakeEvents writes back the whole byte it read: 0x42 becomes 0x53 when the new events arrive,
  // and clearing 0x42 leaves 0x11.
  bootWith({.registers = {{0x02, 0x42}}, .eventAfterRead = 0x11});
  EXPECT_EQ(ops().TakeEvents(), 0x42);
  EXPECT_EQ(regs().peek(0x02), 0x11);
}

TEST_F(Variant2, PeekAndTakeEventsAccessTheEventRegisterAtHighLevel) {
  bootWith({.registers = {{0x02, 0x41}}});
  const EFI_TPL before = platform().firmware().currentTpl();
  UINT64 events = 0;
  EXPECT_EQ(ops().PeekEvents(&events), EFI_SUCCESS);
  EXPECT_EQ(events, 0x41u);
  EXPECT_EQ(ops().TakeEvents(), 0x41);
  EXPECT_EQ(regs().peek(0x02), 0x00);
  // Each T to t span is one call at raised level. PeekEvents makes one bus access in it, and
  // TakeEvents two, the read and the acknowledgement.
  EXPECT_EQ(guarded_pmic::squeezed(guarded_pmic::eventOrder(trace())), "TWIWtTWIWIWt");
  EXPECT_EQ(platform().firmware().currentTpl(), before);
  EXPECT_TRUE(platform().firmware().tplMisuses().empty());
  // With bits 3..0 clear the result is 0 even though higher bits are set. Above, bit 0 was set and
  // the whole byte 0x41 came through, bit 6 included.
  regs().poke(0x02, 0xF0);
  EXPECT_EQ(ops().PeekEvents(&events), EFI_SUCCESS);
  EXPECT_EQ(events, 0u);
}

TEST_F(Variant2, QueryStateAGivesTheEightRows) {
  struct Case {
    std::uint8_t reg4c;
    std::uint8_t reg02;
    BOOLEAN result;
  };
  // Bits 6..5 of 0x4C decide: 00 follows bit 0 of 0x02, 01 gives TRUE, and 10 and 11 give FALSE
  // whatever 0x02 holds.
  const Case cases[] = {{0x00, 0x01, TRUE},  {0x00, 0x00, FALSE}, {0x20, 0x01, TRUE},  {0x20, 0x00, TRUE},
                        {0x40, 0x01, FALSE}, {0x40, 0x00, FALSE}, {0x60, 0x01, FALSE}, {0x60, 0x00, FALSE}};
  bootWith();
  for (const auto &c : cases) {
    regs().poke(0x4C, static_cast<std::uint8_t>(c.reg4c | 0x9F));  // other bits do not count
    regs().poke(0x02, static_cast<std::uint8_t>(c.reg02 | 0xFE));
    EXPECT_EQ(ops().QueryStateA(), c.result) << int(c.reg4c) << " " << int(c.reg02);
  }
}

TEST_F(Variant2, StatusBitsAndDeviceId) {
  bootWith({.registers = {{0x00, 0x20}, {0x01, 0x20}, {0x03, 0xBA}, {0xB8, 0xD7}}});
  EXPECT_TRUE(ops().IsVbusPresent());
  EXPECT_TRUE(ops().IsBatteryPresent());
  EXPECT_TRUE(ops().IsGaugeIdle());
  // Bit 3 or bit 5 alone makes the gauge busy. The 0xD7 used before has every bit but these two
  // set, and counts as idle.
  for (const std::uint8_t busy : {0x08, 0x20}) {
    regs().poke(0xB8, busy);
    EXPECT_FALSE(ops().IsGaugeIdle());
  }
  // 0xDF clears only bit 5, so the other bits of 0x00 and 0x01 cannot stand in for it.
  regs().poke(0x00, 0xDF);
  regs().poke(0x01, 0xDF);
  EXPECT_FALSE(ops().IsVbusPresent());
  EXPECT_FALSE(ops().IsBatteryPresent());
  UINT8 first = 0, second = 0;
  trace().clear();
  EXPECT_EQ(ops().GetDeviceId(&first, &second), EFI_SUCCESS);
  // Register 0x03 holds 0xBA: the first result is that byte with bits 5..4 cleared, the second is
  // those two bits moved down.
  EXPECT_EQ(first, 0x8A);
  EXPECT_EQ(second, 0x03);
  EXPECT_EQ(traffic().size(), 2u);
}

TEST_F(Variant2, SaveMasksAndRestorePutsBackOnlyBits1To0) {
  bootWith({.registers = {{0x36, 0xAF}, {0x8F, 0x5C}}});
  UINT8 saved = 0xEE;
  EXPECT_EQ(ops().SaveAndMaskControl(&saved), EFI_SUCCESS);
  EXPECT_EQ(saved, 0x03);
  // Masking clears bit 3 in both registers, 0xAF to 0xA7 and 0x5C to 0x54, while the saved value
  // holds only bits 1..0 of 0x36.
  EXPECT_EQ(regs().peek(0x36), 0xA7);
  EXPECT_EQ(regs().peek(0x8F), 0x54);
  regs().poke(0x36, 0xA4);
  trace().clear();
  EXPECT_EQ(ops().RestoreControl(0xFD), EFI_SUCCESS);  // bits 7..2 of Saved are ignored
  // Bits 1..0 of 0x36 are restored first (0xA4 to 0xA5), and a separate write then sets bit 3
  // (0xAD). Bit 3 of 0x8F follows last.
  EXPECT_EQ(writes(), (std::vector<std::string>{"34:w36=A5", "34:w36=AD", "34:w8F=5C"}));
}

// ---- Measurements ----

TEST_F(Variant2, BatteryVoltageFromTheFirstNonZeroPair) {
  struct Case {
    std::uint16_t first, second;
    UINT16 millivolts;
  };
  // The reading is scaled by 11/10 and truncated: 9 stays 9 (9.9), and 4095 gives 4504 (4504.5).
  // The second reading counts only if the first is 0.
  for (const Case &c : {Case{9, 0, 9}, Case{10, 0, 11}, Case{4095, 0, 4504}, Case{0, 1000, 1100}, Case{0, 0, 0},
                        Case{0x123, 0x456, 0x123 * 11 / 10}}) {
    bootWith({.voltageReading = c.first, .secondVoltageReading = c.second});
    EXPECT_EQ(ops().GetBatteryVoltage(), c.millivolts) << c.first << " " << c.second;
  }
  // Traffic of the last case, 0x123: bits 3..0 come from the upper half of 0x79, and bits 11..4
  // from 0x78. The second pair is not read at all, as the first was non-zero.
  EXPECT_EQ(traffic(), (std::vector<std::string>{"34:r79=30", "34:r78=12"}));
}

TEST_F(Variant2, GaugeLevels) {
  // The raw level is bits 6..0. The checked level is 0xFF if bit 7 is clear, as with 0x64, or if
  // the value is out of range, as with 0x7F.
  for (const auto &[reg, level, raw] : {std::tuple{0x80, 0, 0}, std::tuple{0xE4, 0x64, 0x64},
                                        std::tuple{0x64, 0xFF, 0x64}, std::tuple{0xFF, 0xFF, 0x7F}}) {
    bootWith({.registers = {{0xB9, static_cast<std::uint8_t>(reg)}}});
    EXPECT_EQ(ops().GetGaugeLevel(), level) << reg;
    EXPECT_EQ(ops().GetGaugeLevelRaw(), raw) << reg;
  }
}

TEST_F(Variant2, BatteryIdAcceptedBelow3840) {
  for (const auto &[reading, valid] : {std::pair{3839, TRUE}, std::pair{3840, FALSE}}) {
    // 0x58 takes bits 11..4 and the low half of 0x59 bits 3..0, so 3839 (0xEFF) becomes 0xEF and
    // 0xFF. The upper half of 0x59 is filled with ones that are not part of the reading.
    bootWith({.registers = {{0x58, static_cast<std::uint8_t>(reading >> 4)},
                            {0x59, static_cast<std::uint8_t>(0xF0 | (reading & 0x0F))}}});
    EXPECT_EQ(ops().IsBatteryIdValid(), valid) << reading;
  }
}

// The choice for another PMIC type: no reading, FALSE.
TEST_F(Variant2, BatteryIdOnAnotherPmicTypeIsNotAcceptedAndChargerInputUnsupported) {
  // A reading this low would be accepted on a type 2 platform, so the FALSE below can come only
  // from the platform type.
  model::Scenario s = scenario({.registers = {{0x58, 0x00}}});
  s.firmware.platformInfo->pmicType = 1;
  boot(s);
  const PMIC_OPS &variant2 = *SelectPmicOps(2);
  EXPECT_FALSE(variant2.IsBatteryIdValid());
  // Mode 32 succeeds on the matching type, so the type is what makes it unsupported here.
  EXPECT_EQ(variant2.ConfigureChargerInput(32), EFI_UNSUPPORTED);
  EXPECT_TRUE(traffic().empty());
  EXPECT_TRUE(sideband().empty());
}

TEST_F(Variant2, WriteVerifySetting) {
  bootWith({.verifyReadsBit7 = true});  // reads back 0xAC
  EXPECT_EQ(ops().WriteVerifySetting(), EFI_SUCCESS);
  EXPECT_EQ(traffic(), (std::vector<std::string>{"34:w24=2C", "34:r24=AC"}));
  regs().define(0x24, {.readOnly = 0xFF});
  // The register still holds 0x2C from the successful call. Without this reset the read-back would
  // match and the timeout path would not run.
  regs().poke(0x24, 0x00);
  trace().clear();
  const Nanoseconds before = now();
  EXPECT_EQ(ops().WriteVerifySetting(), EFI_TIMEOUT);
  EXPECT_EQ(traffic().size(), 40u);
  EXPECT_LT(now() - before, 100'000'000u);
}

// ---- Charger ----

TEST_F(Variant2, ConfigureChargerInputByMode) {
  for (const UINT32 mode : {32u, 64u}) {
    bootWith({.registers = {{0x33, 0xFF}, {0x35, 0xFF}}});
    EXPECT_EQ(ops().ConfigureChargerInput(mode), EFI_SUCCESS);
    // Bit 2 of 0x33 and bits 7 and 4 of 0x35 are cleared and the rest kept. The closing read of
    // 0x33 is made in other modes too, where it is the only access.
    EXPECT_EQ(traffic(), (std::vector<std::string>{"34:r33=FF", "34:w33=FB", "34:r35=FF", "34:w35=6F", "34:r33=FB"}));
  }
  bootWith();
  EXPECT_EQ(ops().ConfigureChargerInput(16), EFI_SUCCESS);
  EXPECT_EQ(traffic(), (std::vector<std::string>{"34:r33=00"}));
}

TEST_F(Variant2, InitChargerReadModifyWrites) {
  // The starting values expose the bits that must change: 0x30 has bits 1..0 go from 10 to 01,
  // 0x2C and 0x2F gain bit 0, and 0x35 loses bits 7, 4 and 3. With no detection time, no detection
  // can finish during the sequence.
  bootWith({.registers = {{0x30, 0xFE}, {0x2C, 0x80}, {0x2F, 0x00}, {0x35, 0xFF}}, .detectionTime = std::nullopt});
  EXPECT_EQ(ops().InitCharger(), EFI_SUCCESS);
  EXPECT_EQ(writes(), (std::vector<std::string>{"34:w30=FD", "34:w2C=81", "34:w2F=01", "34:w35=67", "34:w33=FB"}));
}

TEST_F(Variant2, DetectChargerTypeFromTheDetectionResult) {
  struct Case {
    std::uint8_t result;
    UINT8 type;
  };
  // Only bits 5..4 give the type. 0x40 and 0x8F together set all the other bits, and both yield 0.
  for (const Case &c : {Case{0x10, 1}, Case{0x20, 2}, Case{0x30, 3}, Case{0x40, 0}, Case{0x00, 0}, Case{0x8F, 0}}) {
    bootWith({.registers = {{0x00, 0x20}, {0x01, 0x40}}, .detectionTime = Nanoseconds{20'000}, .detectionResult = c.result});
    UINT8 type = 0xEE;
    EXPECT_TRUE(ops().DetectChargerType(&type));
    EXPECT_EQ(type, c.type) << int(c.result);
    EXPECT_EQ(pmic->detections(), 1u);
  }
  // The result needs VBUS and bit 6 of register 0x01, whatever the type.
  for (const auto &[r00, r01] : {std::pair{0x20, 0x00}, std::pair{0x00, 0x40}}) {
    bootWith({.registers = {{0x00, static_cast<std::uint8_t>(r00)}, {0x01, static_cast<std::uint8_t>(r01)}}});
    UINT8 type = 0xEE;
    EXPECT_FALSE(ops().DetectChargerType(&type));
    // The type is stored even when the call returns FALSE, so callers must check the return value
    // and not the type.
    EXPECT_EQ(type, 1);
  }
}

// A detection that never finishes: 10 waits of 10 us and 9 looks at 0x2C, then type 0.
TEST_F(Variant2, DetectionThatNeverFinishesGivesType0WithinItsBound) {
  for (const std::uint8_t revision : {guarded_pmic::kStepping0, kStepping2}) {
    boot(scenario({.registers = {{0x00, 0x20}, {0x01, 0x40}}, .detectionTime = std::nullopt}, revision));
    const Nanoseconds before = now();
    UINT8 type = 0xEE;
    EXPECT_TRUE(ops().DetectChargerType(&type));
    EXPECT_EQ(type, 0);
    // The bound is 10 ms of model time, well above the 100 us of waiting, which leaves room for
    // the bus accesses and, at stepping 2, the semaphore.
    EXPECT_LT(now() - before, 10'000'000u);
    const auto control = accessesTo(0x2C);
    EXPECT_EQ(control.size(), 2u + 9u);  // the start's read and write, then the looks
    EXPECT_TRUE(accessesTo(0x2F).empty());
  }
}

}  // namespace
