// What platsim tells about itself: the PMIC operations it can call, read
// from the driver's own tables, and the registers of each device kind the
// driver uses, with the operations seen using them.
#include <gtest/gtest.h>

#include <algorithm>

#include "model/scenario/scenario_devices.h"
#include "tests/scenario/platsim_runner.h"
#include "tools/platsim/register_use.h"

namespace {

using scenario_tests::platsim;
using scenario_tests::runCommand;

// The block of one slot: its signature line and the line of its variants.
std::string slotBlock(const std::string &listing, const std::string &signature) {
  const auto at = listing.find("\n" + signature);
  if (at == std::string::npos) return "(no slot " + signature + ")";
  return listing.substr(at + 1, listing.find("\n\n", at + 1) - at - 1);
}

TEST(PlatsimListOps, ListsEverySlotWithItsTypesAndHowEachVariantFillsIt) {
  const auto run = runCommand(platsim() + " --list-ops");
  ASSERT_EQ(run.exitCode, 0);
  const std::pair<const char *, const char *> cases[] = {
      {" 1 ReadRegister(UINT8 register) -> UINT8", "0: own  1: own  2: own  3: stub 0  4: stub 0"},
      {" 3 ReadSecondaryRegister(UINT8 register) -> UINT8", "1: empty  2: stub 0"},
      {"10 ApplyRegisterTable(const REGISTER_SETTING *table, UINT32 count (the table's length)) -> EFI_STATUS",
       "3: stub EFI_SUCCESS"},
      {"12 GetEventsB(UINT32 *events (out)) -> EFI_STATUS", "0: empty"},
      {"15 IsDcInPresent(VOID) -> BOOLEAN", "1: stub TRUE"},
      {"19 ClearEventWord(VOID) -> VOID", "1: stub nothing"},
      {"33 GetDeviceId(UINT8 *idA (out), UINT8 *idB (out)) -> EFI_STATUS", "3: stub EFI_SUCCESS"},
      {"47 IsGaugeIdle(VOID) -> BOOLEAN", ""},
  };
  for (const auto &[signature, fills] : cases) {
    const std::string block = slotBlock(run.out, signature);
    EXPECT_EQ(block.rfind(signature, 0), 0u) << block;
    EXPECT_NE(block.find(fills), std::string::npos) << block;
  }
  // InitPlatform is every variant's own.
  EXPECT_NE(slotBlock(run.out, " 9 InitPlatform").find("0: own  1: own  2: own  3: own  4: own"), std::string::npos);
}

// Every register an operation touches on a default board lies among the
// registers its device kind describes: a new access in the driver needs its
// line in the registry.
TEST(PlatsimListDevices, EveryRegisterTheOperationsTouchIsDescribedByItsDeviceKind) {
  const auto kinds = model::deviceKinds();
  for (unsigned type = 0; type <= 3; type++) {
    const auto use = platsim::registerUse(static_cast<std::uint8_t>(type));
    EXPECT_GT(use.size(), 5u) << "PmicType " << type;
    for (const auto &[key, u] : use) {
      const bool described = std::any_of(kinds.begin(), kinds.end(), [&](const model::DeviceKindInfo &kind) {
        return std::any_of(kind.registers.begin(), kind.registers.end(), [&](const model::DeviceRegisterInfo &r) {
          return r.bus == key.bus && r.address == key.address && key.reg >= r.first && key.reg <= r.last;
        });
      });
      EXPECT_TRUE(described) << "PmicType " << type << ": bus " << key.bus << " address " << std::hex << key.address
                             << " register " << unsigned(key.reg) << " is used but not described";
    }
  }
}

TEST(PlatsimListDevices, OneKindShowsItsBitsAndTheOperationsThatUseThem) {
  const auto variant2 = runCommand(platsim() + " --list-devices variant2_pmic");
  ASSERT_EQ(variant2.exitCode, 0);
  EXPECT_EQ(variant2.out.find("variant0_pmic"), std::string::npos);
  EXPECT_NE(variant2.out.find("    6 34 0x00        power status (read-only)\n"
                              "                      bit 5: VBUS present\n"
                              "                      r: DetectChargerType, IsVbusPresent\n"),
            std::string::npos)
      << variant2.out;
  // No variant-2 operation reaches the charger on bus 2: the listing says so.
  const auto charger = runCommand(platsim() + " --list-devices charger");
  EXPECT_NE(charger.out.find("PmicType 1: r: ConfigureChargerInput, DetectChargerType\n"
                             "                      PmicType 2: none\n"),
            std::string::npos)
      << charger.out;
  const auto unknown = runCommand(platsim() + " --list-devices chargr 2>&1");
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.out.find("\"chargr\" is not a device kind (did you mean \"charger\"?"), std::string::npos);
}

}  // namespace
