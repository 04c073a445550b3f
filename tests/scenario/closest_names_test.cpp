// A mistyped name in a scenario file is answered with the known names
// closest to it; a name near none of them gets no guess.
#include <gtest/gtest.h>

#include "model/scenario/closest_names.h"
#include "model/scenario/scenario_json.h"

namespace {

// Returns the parser's message, or a marker when the scenario was accepted. A name that wrongly
// passes thus fails the text search and shows "(accepted)" in the output. Exceptions of other
// types are not caught and fail the test.
std::string errorOf(const std::string &json) {
  try {
    model::parseScenario(json);
  } catch (const model::ScenarioError &e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(ClosestNames, EveryKindOfNameInAScenarioGetsItsGuess) {
  // Most expectations stop right after "known: " or soon after it, so the lists of known names can
  // grow without touching these cases.
  const std::pair<const char *, const char *> cases[] = {
      {R"({"machine": {"revison": 8}})", "unknown field \"revison\" (did you mean \"revision\"? known: "},
      {R"({"pmic_calls": ["InitPlatfrom"]})",
       "\"InitPlatfrom\" is not a PMIC operation (did you mean \"InitPlatform\"? platsim --list-ops lists"},
      {R"({"pmic_calls": [{"op": "WriteRegister", "register": 0, "valeu": 1}]})",
       "WriteRegister has no parameter \"valeu\" (did you mean \"value\"? it takes register, value)"},
      {R"({"machine": {"devices": [{"kind": "variant2_pmc"}]}})",
       "\"variant2_pmc\" is not a device kind (did you mean \"variant2_pmic\"? known: "},
      {R"({"pmic_calls": [{"device": "chargr", "registers": {}}]})",
       "\"chargr\" is not a device kind (did you mean \"charger\"? known: "},
      {R"({"variable_faults": {"Setup": {"read_status": "EFI_DEVICE_EROR"}}})",
       "\"EFI_DEVICE_EROR\" is not a known EFI_STATUS name (did you mean \"EFI_DEVICE_ERROR\"? known: EFI_SUCCESS, "},
      {R"({"machine": {"i2c": {"6": {"condition": "hiden"}}}})",
       "\"hiden\" is not one of \"disabled\", \"hidden\", \"visible\" (did you mean \"hidden\"?)"},
      // Nothing near: the list alone.
      {R"({"pmic_calls": ["SetRegister"]})", "(did you mean \"ReadRegister\"? platsim --list-ops lists"},
      {R"({"pmic_calls": ["Frobnicate"]})",
       "\"Frobnicate\" is not a PMIC operation (platsim --list-ops lists the slots of PMIC_OPS)"},
  };
  // The message is searched for and not compared whole, because the parser may put the place of
  // the fault in front of it.
  for (const auto &[json, message] : cases) EXPECT_NE(errorOf(json).find(message), std::string::npos) << errorOf(json);
}

TEST(ClosestNames, TiesAreAllOfferedAndCaseIsIgnored) {
  // Both offered names are one letter away from the mistyped one, and PeekEvents is further off,
  // so it is left out.
  EXPECT_EQ(model::closestNames("GetEventsX", {"GetEventsA", "GetEventsB", "PeekEvents"}),
            (std::vector<std::string>{"GetEventsA", "GetEventsB"}));
  EXPECT_EQ(model::closestNames("initplatform", {"InitPlatform", "InitMisc"}), std::vector<std::string>{"InitPlatform"});
  // The trailing space belongs to the result: the caller's own text follows it directly, as in the
  // messages above.
  EXPECT_EQ(model::didYouMean("GetEventsX", {"GetEventsA", "GetEventsB", "GetEventsC"}),
            "did you mean \"GetEventsA\", \"GetEventsB\" or \"GetEventsC\"? ");
  // Being the nearest candidate is not enough: here both letters differ, so no guess is made.
  EXPECT_TRUE(model::closestNames("ab", {"xy"}).empty());
}

}  // namespace
