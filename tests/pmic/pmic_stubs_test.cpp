// The common stubs, instantiated for the signature of every slot of the
// operations table: each returns its value (0, FALSE or TRUE), touches no
// hardware, calls no firmware service and stores nothing through a pointer
// it is passed.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <type_traits>

#include "model/platform.h"
#include "pmic/pmic_ops.h"
#include "pmic/pmic_stubs.h"

namespace {

// A pointer argument points at this, filled with a pattern a store would change.
alignas(8) std::uint8_t sentinel[64];
// Neither 0 nor 1, so a stub that stored FALSE, TRUE or a zero byte into the sentinel would be
// noticed.
constexpr std::uint8_t kPattern = 0xA5;

template <typename A>
A argument() {
  if constexpr (std::is_pointer_v<A>) {
    return reinterpret_cast<A>(sentinel);
  } else {
    return A{};
  }
}

bool sentinelIntact() {
  for (const auto byte : sentinel)
    if (byte != kPattern) return false;
  return true;
}

// The function pointer is there just to deduce R and A; it is null here and is not called. A VOID
// slot with arguments has no stub to run, so for it the sentinel check is all that happens.
template <typename R, typename... A>
void expectStubs(R (*)(A...), const char *slot) {
  SCOPED_TRACE(slot);
  if constexpr (std::is_void_v<R>) {
    if constexpr (sizeof...(A) == 0) StubVoid();
  } else {
    const R success = StubSuccess<R, A...>(argument<A>()...);
    const R no = StubFalse<R, A...>(argument<A>()...);
    EXPECT_EQ(success, R{0});
    EXPECT_EQ(no, R{FALSE});
    if constexpr (std::is_same_v<R, BOOLEAN>) {
      const BOOLEAN yes = StubTrue<A...>(argument<A>()...);
      EXPECT_EQ(yes, TRUE);
    }
  }
  EXPECT_TRUE(sentinelIntact());
}

// Takes pointers to members, each with its own type, so one call covers unrelated signatures. The
// table is value-initialised, with null slots, because the types alone are used. The comma fold
// runs left to right, so slot counts 1, 2, 3 in argument order, and a failure names the right slot
// only if the list follows the table.
template <typename... Members>
void expectStubsOfEverySlot(Members... members) {
  const PMIC_OPS ops{};
  int slot = 0;
  ((expectStubs(ops.*members, std::to_string(++slot).c_str())), ...);
}

TEST(PmicStubs, AnswerTheirValueForEverySlotSignatureAndTouchNothing) {
  model::Platform platform;
  platform.boot();
  // Booting may leave records of its own; dropping them lets the check for an empty trace speak
  // for the stubs alone.
  platform.trace().clear();
  // Static storage starts as zeros, which sentinelIntact would reject.
  std::memset(sentinel, kPattern, sizeof sentinel);
  // The list is kept by hand: a slot added to PMIC_OPS is not covered until it is named here.
  expectStubsOfEverySlot(
      &PMIC_OPS::ReadRegister,
      &PMIC_OPS::WriteRegister,
      &PMIC_OPS::ReadSecondaryRegister,
      &PMIC_OPS::WriteSecondaryRegister,
      &PMIC_OPS::PreInit,
      &PMIC_OPS::InitGpio,
      &PMIC_OPS::InitInterrupts,
      &PMIC_OPS::InitMisc,
      &PMIC_OPS::InitPlatform,
      &PMIC_OPS::ApplyRegisterTable,
      &PMIC_OPS::GetEventsA,
      &PMIC_OPS::GetEventsB,
      &PMIC_OPS::GetEventsC,
      &PMIC_OPS::IsBatteryPresent,
      &PMIC_OPS::IsDcInPresent,
      &PMIC_OPS::IsVbusPresent,
      &PMIC_OPS::ClearEventsB,
      &PMIC_OPS::ClearEventsA,
      &PMIC_OPS::ClearEventWord,
      &PMIC_OPS::GetEventWord,
      &PMIC_OPS::QueryStateA,
      &PMIC_OPS::SaveAndMaskControl,
      &PMIC_OPS::RestoreControl,
      &PMIC_OPS::QueryStateB,
      &PMIC_OPS::ApplyRevisionFixup,
      &PMIC_OPS::ApplyProtectedSettings,
      &PMIC_OPS::Reserved27,
      &PMIC_OPS::SetOutputControl,
      &PMIC_OPS::GetBatteryId,
      &PMIC_OPS::GetBatteryVoltage,
      &PMIC_OPS::GetStatusBits2,
      &PMIC_OPS::GetStatusBits4,
      &PMIC_OPS::GetDeviceId,
      &PMIC_OPS::Reserved34,
      &PMIC_OPS::GetGaugeLevel,
      &PMIC_OPS::IsBatteryIdValid,
      &PMIC_OPS::WriteVerifySetting,
      &PMIC_OPS::GetGaugeLevelRaw,
      &PMIC_OPS::InitCharger,
      &PMIC_OPS::DetectChargerType,
      &PMIC_OPS::PeekEvents,
      &PMIC_OPS::ReadAdcRaw,
      &PMIC_OPS::ReadCounter32,
      &PMIC_OPS::ReadCounter24,
      &PMIC_OPS::ConfigureChargerInput,
      &PMIC_OPS::TakeEvents,
      &PMIC_OPS::IsGaugeIdle);
  EXPECT_TRUE(platform.trace().records().empty()) << "a stub reached the hardware or the firmware";
}

}  // namespace
