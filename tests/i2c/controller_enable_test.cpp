#include <gtest/gtest.h>

#include "i2c/i2c_controllers.h"
#include "tests/support/hardware_fixture.h"
#include "uefi/platform_protocols.h"

namespace {

using model::AccessKind;
using model::ControllerCondition;
using testing_support::HardwareTest;
using testing_support::RegisterWrite;

constexpr std::uint64_t configBase(unsigned bus) { return 0xE00C0000 + 0x1000 * (bus + 1); }

void putNvsBase(model::Scenario &s, unsigned bus, std::uint64_t base) {
  auto &area = *s.firmware.nvsArea;
  for (unsigned i = 0; i < 8; i++) area.at(0x1F8 + 0x10 * bus + i) = static_cast<std::uint8_t>(base >> (8 * i));
}

class EnableI2cControllerTest : public HardwareTest {};

TEST_F(EnableI2cControllerTest, TableHoldsTheDefaultsAndTheNvsOffsets) {
  start();
  for (unsigned i = 0; i < 8; i++) {
    EXPECT_EQ(mIoDevices[i].PciSegment, 0u);
    EXPECT_EQ(mIoDevices[i].PciBus, 0u);
    EXPECT_EQ(mIoDevices[i].PciDevice, 24u);
    EXPECT_EQ(mIoDevices[i].PciFunction, i);
    EXPECT_EQ(mIoDevices[i].Bar0, 0xFE900000u + 0x10000u * i);
    EXPECT_EQ(mIoDevices[i].Bar1, 0xFE908000u + 0x10000u * i);
    EXPECT_EQ(mNvsBarOffsets[i], 0x1E8u + 0x10u * i);
  }
}

TEST_F(EnableI2cControllerTest, DisabledControllerIsNotReadyAndNothingElseIsTouched) {
  for (const unsigned bus : {0u, 3u, 6u}) {
    model::Scenario s;
    s.machine.i2c[bus].function.condition = ControllerCondition::Disabled;
    start(s);
    const IO_DEVICE_RECORD before = mIoDevices[bus + 1];
    EXPECT_EQ(EnableI2cController(static_cast<UINT8>(bus)), EFI_NOT_READY);
    const auto a = accesses();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].address, 0xE00F8044u);
    EXPECT_EQ(a[1].address, 0xFED03034u);
    EXPECT_EQ(a[1].value, 1u << (25 + bus));
    EXPECT_EQ(mIoDevices[bus + 1].Bar0, before.Bar0);
  }
}

TEST_F(EnableI2cControllerTest, VisibleWithDecodingOffGetsTheRecordsBasesAndLeavesReset) {
  model::Scenario s;
  s.machine.i2c[0].controller.heldInReset = true;
  s.machine.i2c[0].function.bar1 = 0x8;  // a prefetchable BAR1: its flag stays when the address is written
  start(s);
  EXPECT_EQ(EnableI2cController(0), EFI_SUCCESS);
  EXPECT_EQ(testing_support::asWrites(writesIn(0, ~0ull)),
            (std::vector<RegisterWrite>{{0xE00C1010, 0xFE910000},
                                        {0xE00C1014, 0xFE918000},
                                        {0xE00C1004, 0x406},  // the reset value kept
                                        {0xFE910804, 3}}));
  EXPECT_EQ(mIoDevices[1].Bar0, 0xFE910000u);
  EXPECT_EQ(machine().i2cFunction(0).bar0(), 0xFE910000u);
  EXPECT_EQ(machine().i2cFunction(0).bar1(), 0xFE918008u);
  EXPECT_FALSE(machine().i2cController(0).inReset());
}

TEST_F(EnableI2cControllerTest, VisibleWithDecodingOnTakesItsBars) {
  model::Scenario s;
  s.machine.i2c[0].function = {ControllerCondition::Visible, true, 0xFE911000, 0xFE919000};
  start(s);
  EXPECT_EQ(EnableI2cController(0), EFI_SUCCESS);
  EXPECT_EQ(mIoDevices[1].Bar0, 0xFE911000u);
  EXPECT_EQ(mIoDevices[1].Bar1, 0xFE919000u);
  EXPECT_EQ(testing_support::asWrites(writesIn(0, ~0ull)), (std::vector<RegisterWrite>{{0xFE911804, 3}}));
}

// Choice: a visible controller whose BAR0 reads 0 is not driven at address 0.
TEST_F(EnableI2cControllerTest, VisibleWithAZeroBarIsNotReady) {
  model::Scenario s;
  s.machine.i2c[2].function = {ControllerCondition::Visible, true, 0, 0};
  start(s);
  EXPECT_EQ(EnableI2cController(2), EFI_NOT_READY);
  EXPECT_TRUE(writesIn(0, ~0ull).empty());
}

TEST_F(EnableI2cControllerTest, HiddenControllerTakesTheNvsBaseAndIsNotWritten) {
  model::Scenario s;
  s.machine.i2c[5].function = {ControllerCondition::Hidden, true, 0xFE960000, 0};
  putNvsBase(s, 5, 0xFE960000);
  start(s);
  EXPECT_EQ(EnableI2cController(5), EFI_SUCCESS);
  EXPECT_EQ(mIoDevices[6].Bar0, 0xFE960000u);
  EXPECT_EQ(mIoDevices[6].Bar1, 0xFE968000u);
  EXPECT_TRUE(writesIn(0, ~0ull).empty());
}

TEST_F(EnableI2cControllerTest, HiddenControllerWithoutNvsAreaKeepsTheRecord) {
  model::Scenario s;
  s.machine.i2c[5].function = {ControllerCondition::Hidden, true, 0xFE960000, 0};
  s.firmware.nvsArea.reset();
  start(s);
  EXPECT_EQ(EnableI2cController(5), EFI_SUCCESS);
  EXPECT_EQ(mIoDevices[6].Bar0, 0xFE960000u);
  EXPECT_TRUE(writesIn(0, ~0ull).empty());
}

class GetI2cBaseTest : public HardwareTest {
 protected:
  BOOLEAN lost = FALSE;
};

// Bases on either side of the PCI configuration window, and at the edges of
// the MMIO range, are register blocks.
TEST_F(GetI2cBaseTest, NonZeroNvsFieldIsReturnedWithoutConfigurationReads) {
  for (const std::uint64_t base : {0xFE99'0000ull, 0x8000'0000ull, 0xDFFF'F000ull, 0xF000'0000ull}) {
    model::Scenario s;
    putNvsBase(s, 6, base);
    start(s);
    EXPECT_EQ(GetI2cBase(6, &lost), base) << std::hex << base;
    EXPECT_FALSE(lost);
    EXPECT_TRUE(accesses().empty());
    EXPECT_EQ(mIoDevices[7].Bar0, 0xFE970000u);
  }
}

// Bases that cannot be a controller's register block, in the NVS field of a
// visible controller (decoding on) and of a hidden one: the field counts as
// empty, so GetI2cBase consults configuration space and EnableI2cController
// leaves the hidden controller without a base.
const std::uint64_t kImpossibleBases[] = {
    0xFFFF'FFFF'FFFF'FFFF,  // all ones
    0x1,                    // low memory, an I/O BAR's flag
    0x1'FE97'0000,          // above 4 GiB: its lower half would be a plausible base
    0xE00C'7000,            // the PCI configuration window
    0xFE97'0800,            // not aligned to a 4 KiB block
    0x0010'0000,            // RAM below the MMIO range
};

TEST_F(GetI2cBaseTest, ImpossibleNvsBasesCountAsAnEmptyField) {
  for (const std::uint64_t base : kImpossibleBases) {
    model::Scenario s;
    s.machine.i2c[6].function = {ControllerCondition::Visible, true, 0xFE10'0000, 0xFE10'8000};
    putNvsBase(s, 6, base);
    start(s);
    EXPECT_EQ(GetI2cBase(6, &lost), 0xFE10'0000u) << std::hex << base;
    EXPECT_FALSE(lost);
  }
}

TEST_F(EnableI2cControllerTest, HiddenControllerWithAnImpossibleNvsBaseHasNone) {
  for (const std::uint64_t base : kImpossibleBases) {
    model::Scenario s;
    s.machine.i2c[5].function = {ControllerCondition::Hidden, true, 0xFE960000, 0};
    putNvsBase(s, 5, base);
    start(s);
    EXPECT_EQ(EnableI2cController(5), EFI_SUCCESS) << std::hex << base;
    EXPECT_EQ(mIoDevices[6].Bar0, 0u) << std::hex << base;
    EXPECT_TRUE(writesIn(0, ~0ull).empty()) << std::hex << base;
  }
}

// A controller hidden with an empty NVS field leaves its record without a
// base; when it shows up again with its decoding off, there is no base to
// program: not ready, and nothing is written into a register block at 0.
TEST_F(EnableI2cControllerTest, AControllerThatReappearsWithoutABaseIsNotReady) {
  model::Scenario s;
  s.machine.i2c[5].function = {ControllerCondition::Hidden, true, 0xFE960000, 0};
  putNvsBase(s, 5, 0);
  start(s);
  ASSERT_EQ(EnableI2cController(5), EFI_SUCCESS);
  ASSERT_EQ(mIoDevices[6].Bar0, 0u);
  auto function = machine().i2cFunction(5).config();
  function.condition = ControllerCondition::Visible;
  function.memoryDecoding = false;
  machine().setI2cFunction(5, function);
  trace().clear();
  EXPECT_EQ(EnableI2cController(5), EFI_NOT_READY);
  for (const auto &w : writesIn(0, ~0ull)) EXPECT_EQ(w.address & ~0xFFFull, configBase(5)) << std::hex << w.address;
}

// A visible controller with decoding on whose BAR0 cannot be a register
// block (configuration space reading all ones after the identification, an
// I/O BAR, a block outside the MMIO range): not ready, the record keeps its
// base and nothing is written through the BAR.
TEST_F(EnableI2cControllerTest, VisibleWithAnImpossibleBarIsNotReady) {
  for (const std::uint32_t bar : {0xFFFF'FFFFu, 0xFE91'0001u, 0x0000'5000u}) {
    model::Scenario s;
    s.machine.i2c[0].function = {ControllerCondition::Visible, true, bar, 0};
    start(s);
    EXPECT_EQ(EnableI2cController(0), EFI_NOT_READY) << std::hex << bar;
    EXPECT_EQ(mIoDevices[1].Bar0, 0xFE910000u) << std::hex << bar;
    EXPECT_TRUE(writesIn(0, ~0ull).empty()) << std::hex << bar;
  }
}

TEST_F(GetI2cBaseTest, ZeroNvsFieldConsultsConfigurationSpace) {
  struct Case {
    const char *what;
    model::I2cFunctionConfig function;
    std::uint64_t base;
    std::uint64_t bar1;  // the record's afterwards
    std::size_t reads;
  };
  struct LostCase : Case {
    bool lost;  // unreachable: no NVS base and no window it decodes
  };
  const LostCase cases[] = {
      {{"hidden", {ControllerCondition::Hidden, true, 0xFE100000, 0}, 0xFE900000 + 0x10000 * 7, 0xFE978000, 1}, true},
      {{"decoding off", {ControllerCondition::Visible, false, 0xFE100000, 0}, 0xFE970000, 0xFE978000, 2}, true},
      // The record takes both BARs as read, flag bits included (BAR1 prefetchable here).
      {{"decoding on", {ControllerCondition::Visible, true, 0xFE100000, 0xFE108008}, 0xFE100000, 0xFE108008, 4},
       false},
      // A BAR0 of all ones is no base: the record keeps its own.
      {{"BAR0 all ones", {ControllerCondition::Visible, true, 0xFFFFFFFF, 0}, 0xFE970000, 0xFE978000, 4}, true},
  };
  for (const auto &c : cases) {
    model::Scenario s;
    s.machine.i2c[6].function = c.function;
    start(s);
    EXPECT_EQ(GetI2cBase(6, &lost), c.base) << c.what;
    EXPECT_EQ(lost != FALSE, c.lost) << c.what;
    EXPECT_EQ(mIoDevices[7].Bar0, c.base) << c.what;
    EXPECT_EQ(mIoDevices[7].Bar1, c.bar1) << c.what;
    EXPECT_EQ(accesses().size(), c.reads) << c.what;
    EXPECT_EQ(accesses().front().address, configBase(6)) << c.what;
    EXPECT_TRUE(writesIn(0, ~0ull).empty()) << c.what;
  }
}

TEST_F(GetI2cBaseTest, NoNvsAreaGivesZero) {
  model::Scenario s;
  s.firmware.nvsArea.reset();
  start(s);
  EXPECT_EQ(GetI2cBase(0, &lost), 0u);
  EXPECT_TRUE(accesses().empty());
}

// An NVS area protocol whose Area is NULL is no NVS area: nothing is read
// through it, by either user.
TEST_F(GetI2cBaseTest, AnNvsProtocolWithANullAreaCountsAsNoArea) {
  NVS_AREA_PROTOCOL withoutArea{nullptr};
  model::Scenario s;
  s.machine.i2c[5].function = {ControllerCondition::Hidden, true, 0xFE960000, 0};
  start(s);
  platform().firmware().installProtocol(NVS_AREA_PROTOCOL_GUID, &withoutArea);
  EXPECT_EQ(GetI2cBase(0, &lost), 0u);
  EXPECT_EQ(EnableI2cController(5), EFI_SUCCESS);
  EXPECT_EQ(mIoDevices[6].Bar0, 0xFE960000u);
}

}  // namespace
