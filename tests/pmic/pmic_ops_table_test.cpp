// Every slot of the five operations tables holds what the variant offers:
// its own operation, one of the common stubs, or nothing.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "pmic/pmic_ops.h"
#include "pmic/pmic_stubs.h"

namespace {

// What a slot can hold, told from its address alone. The letters of a TableCase are parsed into
// these kinds, the slots of a selected table are classified into the same kinds, and the two lists
// are compared position by position. Own is what remains when a non-null slot matches no stub, and
// those are the slots whose addresses the ownership test then compares across the tables.
enum class Slot { Own, StubSuccess, StubFalse, StubTrue, StubVoid, Empty };

// Left undefined, so a slot that is not a plain function pointer stops the compilation instead of
// being misclassified.
template <typename Function>
struct StubsFor;
template <typename Result, typename... Arguments>
struct StubsFor<Result (*)(Arguments...)> {
  using Pointer = Result (*)(Arguments...);
  // The stubs are templates, so each signature has its own instances and a slot must be compared
  // with those of exactly its Result and Arguments. StubSuccess and StubFalse both return 0 and
  // differ here only by address, so the test needs a link that does not fold identical functions.
  static Slot classify(Pointer slot) {
    if (slot == nullptr) return Slot::Empty;
    if constexpr (std::is_same_v<Result, VOID>) {
      // StubVoid takes no arguments, so comparing it with a pointer of another signature would not
      // compile; a VOID slot with arguments comes out as Empty or Own.
      if constexpr (sizeof...(Arguments) == 0) {
        if (slot == &::StubVoid) return Slot::StubVoid;
      }
    } else {
      if (slot == &::StubSuccess<Result, Arguments...>) return Slot::StubSuccess;
      if (slot == &::StubFalse<Result, Arguments...>) return Slot::StubFalse;
      if constexpr (std::is_same_v<Result, BOOLEAN>) {
        if (slot == &::StubTrue<Arguments...>) return Slot::StubTrue;
      }
    }
    return Slot::Own;
  }
};

// What a slot holds: its kind, and the function itself.
struct SlotView {
  Slot kind;
  // Held untyped so that operations of different signatures can be keys of one map.
  const void *function;
};

template <typename Function>
SlotView classify(Function slot) {
  return {StubsFor<Function>::classify(slot), reinterpret_cast<const void *>(slot)};
}

// The order is the slot number: index 0 is slot 1 and index 35, IsBatteryIdValid, is slot 36. It
// must match the letters of the TableCase strings, since nothing but position links the two.
std::vector<SlotView> slotsOf(const PMIC_OPS &ops) {
  return {
      classify(ops.ReadRegister),       classify(ops.WriteRegister),      classify(ops.ReadSecondaryRegister),
      classify(ops.WriteSecondaryRegister), classify(ops.PreInit),        classify(ops.InitGpio),
      classify(ops.InitInterrupts),     classify(ops.InitMisc),           classify(ops.InitPlatform),
      classify(ops.ApplyRegisterTable), classify(ops.GetEventsA),         classify(ops.GetEventsB),
      classify(ops.GetEventsC),         classify(ops.IsBatteryPresent),   classify(ops.IsDcInPresent),
      classify(ops.IsVbusPresent),      classify(ops.ClearEventsB),       classify(ops.ClearEventsA),
      classify(ops.ClearEventWord),     classify(ops.GetEventWord),       classify(ops.QueryStateA),
      classify(ops.SaveAndMaskControl), classify(ops.RestoreControl),     classify(ops.QueryStateB),
      classify(ops.ApplyRevisionFixup), classify(ops.ApplyProtectedSettings), classify(ops.Reserved27),
      classify(ops.SetOutputControl),   classify(ops.GetBatteryId),       classify(ops.GetBatteryVoltage),
      classify(ops.GetStatusBits2),     classify(ops.GetStatusBits4),     classify(ops.GetDeviceId),
      classify(ops.Reserved34),         classify(ops.GetGaugeLevel),      classify(ops.IsBatteryIdValid),
      classify(ops.WriteVerifySetting), classify(ops.GetGaugeLevelRaw),   classify(ops.InitCharger),
      classify(ops.DetectChargerType),  classify(ops.PeekEvents),         classify(ops.ReadAdcRaw),
      classify(ops.ReadCounter32),      classify(ops.ReadCounter24),      classify(ops.ConfigureChargerInput),
      classify(ops.TakeEvents),         classify(ops.IsGaugeIdle),
  };
}

// One letter per slot, slots 1 to 47: O own, S StubSuccess, F StubFalse,
// T StubTrue, V StubVoid, - empty.
std::vector<Slot> parse(const std::string &letters) {
  std::vector<Slot> out;
  for (char c : letters) {
    switch (c) {
      case 'O': out.push_back(Slot::Own); break;
      case 'S': out.push_back(Slot::StubSuccess); break;
      case 'F': out.push_back(Slot::StubFalse); break;
      case 'T': out.push_back(Slot::StubTrue); break;
      case 'V': out.push_back(Slot::StubVoid); break;
      case '-': out.push_back(Slot::Empty); break;
      default: break;  // spaces group the slots by ten
    }
  }
  return out;
}

struct TableCase {
  const char *name;
  UINT8 type;
  UINT8 secondaryAddress;
  UINT8 primaryAddress;
  const char *slots;
};

void PrintTo(const TableCase &c, std::ostream *os) { *os << c.name; }

class PmicOpsTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(PmicOpsTable, HeaderAndSlotsAreThoseOfTheVariant) {
  const TableCase &c = GetParam();
  const PMIC_OPS *selected = SelectPmicOps(c.type);
  ASSERT_NE(selected, nullptr);
  const PMIC_OPS &ops = *selected;
  EXPECT_EQ(ops.Header.Type, c.type);
  EXPECT_EQ(ops.Header.Bus, 6);
  EXPECT_EQ(ops.Header.SecondaryAddress, c.secondaryAddress);
  EXPECT_EQ(ops.Header.PrimaryAddress, c.primaryAddress);
  EXPECT_EQ(ops.Header.Reserved, 0);

  const std::vector<Slot> expected = parse(c.slots);
  const std::vector<SlotView> actual = slotsOf(ops);
  // parse drops a mistyped letter just as it drops a space, so the mistake shows up here as a
  // short list. Stopping also keeps the loop within actual, which has 47 entries.
  ASSERT_EQ(expected.size(), 47u);
  for (std::size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(actual[i].kind, expected[i]) << c.name << " slot " << i + 1;
  }
}

// An operation of a variant's own serves one slot of one table: no slot
// holds another slot's or another variant's operation.
TEST(PmicOpsTables, EveryOwnOperationServesExactlyOneSlot) {
  // From a function's address to the first slot found holding it. emplace leaves an existing entry
  // alone, so on a clash the message can name both places.
  std::map<const void *, std::string> owner;
  // Types 0 to 4 have tables; for 5 SelectPmicOps returns null, which must not be dereferenced
  // below.
  for (UINT8 t = 0; t < 5; t++) {
    const auto slots = slotsOf(*SelectPmicOps(t));
    for (std::size_t i = 0; i < slots.size(); i++) {
      // Stubs recur across slots and tables, so just the own operations can be held to one slot.
      if (slots[i].kind != Slot::Own) continue;
      const std::string here = "variant " + std::to_string(t) + " slot " + std::to_string(i + 1);
      const auto [it, fresh] = owner.emplace(slots[i].function, here);
      EXPECT_TRUE(fresh) << here << " holds the operation of " << it->second;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Variants, PmicOpsTable,
    ::testing::Values(
        //                                1..10      11..20     21..30     31..40     41..47
        TableCase{"Variant0", 0, 0x5E, 0x6E, "OOOOOOOOOO O--OOO-OOO OOOOOOSOOO OOOSST---- -------"},
        TableCase{"Variant1", 1, 0x5E, 0x5E, "OO--SSOSOO OOOTTOOOVO O--T---SSO FFOSSOO-OO OOOOOO-"},
        TableCase{"Variant2", 2, 0x34, 0x34, "OOFSOOOSOO OOOOTOSOVO OOOTS-SSSO FFOSOOOOOO O---OOO"},
        TableCase{"Variant3", 3, 0x5E, 0x6E, "FSFSSSSSOS O--TTO-OOO O--TS-SSOS FFSSSO---- -----O-"},
        TableCase{"Variant4", 4, 0x5E, 0x6E, "FSFSSSSSOS S--TTT-VVS T--TS-SSSS FFSSSF---- -------"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PmicSelection, TypesWithoutATableSelectNothing) {
  // 5 is the first number past the tables and 0xFF the largest a UINT8 holds.
  for (unsigned type : {5u, 6u, 0x80u, 0xFFu}) EXPECT_EQ(SelectPmicOps(static_cast<UINT8>(type)), nullptr) << type;
}

}  // namespace
