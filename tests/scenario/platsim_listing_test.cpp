// What platsim tells about itself: the PMIC operations it can call, read
// from the driver's own tables.
#include <gtest/gtest.h>

#include "tests/scenario/platsim_runner.h"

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

}  // namespace
