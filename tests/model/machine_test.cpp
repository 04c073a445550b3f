// The hardware model on its own, reached through the machine's accesses.
#include <gtest/gtest.h>

#include <functional>

#include "model/devices/machine.h"
#include "model/devices/register_file_device.h"

namespace {

using model::AddressSpace;
using model::ControllerCondition;
using model::Nanoseconds;

class MachineTest : public ::testing::Test {
 protected:
  model::Clock clock;
  model::Trace trace;
  std::unique_ptr<model::Machine> machine;

  void build(const model::MachineConfig &config = {}) { machine = std::make_unique<model::Machine>(config, clock, trace); }
  std::uint32_t read32(std::uint64_t a) { return machine->read(AddressSpace::Memory, 32, a); }
  void write32(std::uint64_t a, std::uint32_t v) { machine->write(AddressSpace::Memory, 32, a, v); }
};

TEST(PmTimerCount, IsTheExactFloorOfTimeTimesRateModulo2To24) {
  const std::pair<Nanoseconds, std::uint32_t> cases[] = {
      {0, 0},
      {279, 0},                                    // one tick is 279.365 ns
      {280, 1},
      {1'000'000'000, 3'579'545},
      {4'686'999'999, 0xFFFFFF - 33},              // just before the first wrap
      {4'687'000'000 + 7'000'000, 25'057 - 1 + 3}, // floor(4.694 s x rate) mod 2^24
      {1'000'000'000'000'000, static_cast<std::uint32_t>((1'000'000'000ull * 3'579'545ull) & 0xFFFFFF)},
  };
  for (const auto &[t, count] : cases) {
    const unsigned __int128 exact = static_cast<unsigned __int128>(t) * 3'579'545 / 1'000'000'000;
    EXPECT_EQ(model::pmTimerCount(t), static_cast<std::uint32_t>(exact & 0xFFFFFF)) << t;
  }
  // Both sides of the last time whose product with the rate fits in 64 bits.
  for (const Nanoseconds t : {~Nanoseconds{0} / 3'579'545, ~Nanoseconds{0} / 3'579'545 + 1}) {
    const unsigned __int128 exact = static_cast<unsigned __int128>(t) * 3'579'545 / 1'000'000'000;
    EXPECT_EQ(model::pmTimerCount(t), static_cast<std::uint32_t>(exact & 0xFFFFFF)) << t;
  }
  EXPECT_EQ(model::pmTimerCount(4'686'999'999 + 1'000), model::pmTimerCount(4'686'999'999) + 3);
  // 2^24 ticks end at 4686.97 ms: the count wraps to 0 exactly there.
  const Nanoseconds wrap = ((1ull << 24) * 1'000'000'000 + 3'579'544) / 3'579'545;
  EXPECT_EQ(model::pmTimerCount(wrap - 1), 0xFFFFFFu);
  EXPECT_EQ(model::pmTimerCount(wrap), 0u);
}

TEST_F(MachineTest, EachAccessCostsItsKindAndIsTraced) {
  model::MachineConfig config;
  config.costs = {111, 222, 1'333};
  build(config);
  machine->read(AddressSpace::Io, 32, 0x408);
  EXPECT_EQ(clock.now(), 1'333u);
  read32(0xE00F8008);
  EXPECT_EQ(clock.now(), 1'333u + 222);
  read32(0xFED030B0);
  EXPECT_EQ(clock.now(), 1'333u + 222 + 111);
  const auto a = trace.all<model::PrimitiveAccess>();
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].kind, model::AccessKind::PortIn);
  EXPECT_EQ(a[1].address, 0xE00F8008u);
  EXPECT_EQ(trace.records()[2].time, 1'333u + 222);
  EXPECT_TRUE(model::unmappedAccesses(trace).empty());
}

TEST_F(MachineTest, AnAccessNoDeviceClaimsIsRecordedAsUnmapped) {
  build();
  EXPECT_EQ(read32(0x12345678), 0xFFFFFFFFu);
  write32(0xFE910000, 1);  // controller block not decoded yet
  machine->write(AddressSpace::Io, 8, 0x80, 0x55);
  const auto unmapped = model::unmappedAccesses(trace);
  ASSERT_EQ(unmapped.size(), 3u);
  EXPECT_EQ(unmapped[1].address, 0xFE910000u);
  EXPECT_EQ(unmapped[2].kind, model::AccessKind::PortOut);
}

TEST_F(MachineTest, ControllerConditionsShowInConfigurationSpaceAndDecoding) {
  model::MachineConfig config;
  config.i2c[0].function = {ControllerCondition::Visible, true, 0xFE911000, 0xFE919000};
  config.i2c[1].function = {ControllerCondition::Hidden, true, 0xFE920000, 0};
  config.i2c[2].function = {ControllerCondition::Disabled, true, 0xFE930000, 0};
  build(config);
  EXPECT_NE(read32(0xE00C1000), 0xFFFFFFFFu);
  EXPECT_EQ(read32(0xE00C1010), 0xFE911000u);
  EXPECT_EQ(read32(0xE00C2000), 0xFFFFFFFFu);
  EXPECT_EQ(read32(0xE00C3004), 0xFFFFFFFFu);
  EXPECT_EQ(read32(0xFED03034), 1u << 27);  // bus 2 disabled in the PM block
  trace.clear();
  read32(0xFE911070);  // visible, decoding
  read32(0xFE920070);  // hidden, still decoding
  read32(0xFE930070);  // disabled: nothing
  const auto unmapped = model::unmappedAccesses(trace);
  ASSERT_EQ(unmapped.size(), 1u);
  EXPECT_EQ(unmapped[0].address, 0xFE930070u);
}

TEST_F(MachineTest, BarWritesMoveTheRegisterBlockAndDecodingGatesIt) {
  build();
  write32(0xE00C1010, 0xFE910ABC);
  EXPECT_EQ(read32(0xE00C1010), 0xFE910000u);  // 4 KiB BAR: low bits read 0
  write32(0xE00C1004, 0x6);
  write32(0xFE910804, 3);
  write32(0xFE910004, 0x5E);
  EXPECT_EQ(read32(0xFE910004), 0x5Eu);
  write32(0xE00C1010, 0xFE915000);
  EXPECT_EQ(read32(0xFE915004), 0x5Eu);
  trace.clear();
  read32(0xFE910004);
  write32(0xE00C1004, 0);
  read32(0xFE915004);
  EXPECT_EQ(model::unmappedAccesses(trace).size(), 2u);
}

// The address map keeps the routes it worked out from the windows; each
// change that can move a window must reach it before the next access. Each
// case reads an address once (so its route is the one last taken), moves a
// window by one of the ways the platform has, and reads it again.
TEST_F(MachineTest, EveryWayOfMovingAWindowReachesTheNextAccess) {
  constexpr std::uint64_t kOldStatus = 0xFE911070, kNewStatus = 0xFE940070;
  constexpr std::uint64_t kOldDisable = 0xFED03034, kNewDisable = 0xFED05034;
  struct Case {
    const char *name;
    std::function<void()> move;
    std::uint64_t probe;   // decoded before the move
    std::uint64_t moved;   // where it decodes after, if anywhere
    bool probeStillDecodes;
  };
  const Case cases[] = {
      {"controller function reconfigured",
       [this] { machine->i2cFunction(0).reconfigure({ControllerCondition::Visible, true, 0xFE940000, 0}); },
       kOldStatus, kNewStatus, false},
      {"controller disabled by the machine", [this] { machine->setI2cFunction(0, {ControllerCondition::Disabled, true, 0xFE911000, 0}); },
       kOldStatus, 0, false},
      {"controller BAR written", [this] { write32(0xE00C1010, 0xFE940000); }, kOldStatus, kNewStatus, false},
      {"controller decoding switched off", [this] { write32(0xE00C1004, 0); }, kOldStatus, 0, false},
      {"power-management base set by other firmware",
       [this] { machine->platformController().setPmBaseRegister(0xFED05002); }, kOldDisable, kNewDisable, false},
      {"power-management base written", [this] { write32(0xE00F8044, 0xFED05002); }, kOldDisable, kNewDisable,
       false},
      {"a byte of the BAR written", [this] { machine->write(AddressSpace::Memory, 8, 0xE00C1012, 0x94); },
       kOldStatus, 0xFE941070, false},
      {"a write elsewhere in the header", [this] { write32(0xE00C103C, 0xFF); }, kOldStatus, 0, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    model::MachineConfig config;
    config.i2c[0].function = {ControllerCondition::Visible, true, 0xFE911000, 0};
    build(config);
    read32(c.probe);
    c.move();
    trace.clear();
    read32(c.probe);
    if (c.moved != 0) read32(c.moved);
    const auto accesses = trace.all<model::PrimitiveAccess>();
    ASSERT_EQ(accesses.size(), c.moved != 0 ? 2u : 1u);
    EXPECT_EQ(accesses[0].unmapped, !c.probeStillDecodes);
    if (c.moved != 0) EXPECT_FALSE(accesses[1].unmapped);
  }
}

// The fixed registers lie inside the power-management block's window and
// take precedence there, also right after an access to the block.
TEST_F(MachineTest, FixedRegistersInsideThePowerManagementBlockStayOnTop) {
  build();
  machine->setFixedRegister(0xFED030B0, 0xABCD);
  machine->pmBlock().set(0xB4, 0x77);
  const std::pair<std::uint64_t, std::uint32_t> reads[] = {
      {0xFED03034, 0}, {0xFED030B0, 0xABCD}, {0xFED030B4, 0x77}, {0xFED030B0, 0xABCD}, {0xFED030BC, 0}, {0xFED030B4, 0x77}};
  for (const auto &[address, value] : reads) EXPECT_EQ(read32(address), value) << std::hex << address;
  // Moving the block leaves the fixed registers where they are.
  machine->platformController().setPmBaseRegister(0xFED05002);
  EXPECT_EQ(read32(0xFED030B0), 0xABCDu);
  EXPECT_EQ(read32(0xFED050B4), 0x77u);
  EXPECT_TRUE(model::unmappedAccesses(trace).empty());
}

TEST_F(MachineTest, SidebandMessagesReachThePowerUnitAndAreDecoded) {
  model::MachineConfig config;
  config.powerUnit.registers = {{0x137, 0x12345678}};
  build(config);
  write32(0xE00000D8, 0x100);
  write32(0xE00000D0, 0x060437F0);
  EXPECT_EQ(read32(0xE00000D4), 0x12345678u);
  write32(0xE00000D8, 0);
  write32(0xE00000D4, 0xCAFE);
  write32(0xE00000D0, 0x070406F0);
  EXPECT_EQ(machine->powerUnit().value(0x006), 0xCAFEu);
  const auto m = trace.all<model::SidebandMessage>();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].port, 4);
  EXPECT_EQ(m[0].reg, 0x137u);
  EXPECT_FALSE(m[0].write);
  EXPECT_EQ(m[1].reg, 0x006u);
  EXPECT_EQ(m[1].value, 0xCAFEu);
}

TEST_F(MachineTest, SemaphoreGrantFollowsItsLatencyOrNeverComes) {
  for (const std::optional<Nanoseconds> latency : {std::optional<Nanoseconds>{50'000}, std::optional<Nanoseconds>{}}) {
    model::MachineConfig config;
    config.powerUnit.grantLatency = latency;
    build(config);
    auto &pu = machine->powerUnit();
    pu.writeRegister(0x10E, 0x2);
    clock.advance(49'999);
    EXPECT_EQ(pu.readRegister(0x10E), 0x2u);
    clock.advance(1);
    EXPECT_EQ(pu.readRegister(0x10E), latency ? 0x1u : 0x2u);  // the grant consumes the request
    pu.writeRegister(0x10E, pu.readRegister(0x10E) & ~1u);
    EXPECT_FALSE(pu.driverOwnsBus());
  }
}

TEST_F(MachineTest, ResetPortRecordsEveryRequest) {
  build();
  machine->write(AddressSpace::Io, 8, 0xCF9, 0x02);
  machine->write(AddressSpace::Io, 8, 0xCF9, 0x0E);
  const auto r = trace.all<model::ResetRequest>();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].value, 0x02);
  EXPECT_EQ(r[1].value, 0x0E);
}

}  // namespace
