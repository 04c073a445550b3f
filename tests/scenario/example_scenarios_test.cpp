// Every example scenario of scenarios/ runs in platsim, and its report holds
// the lines that show what the example is about.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/scenario/platsim_runner.h"

namespace {

using scenario_tests::platsim;
using scenario_tests::runCommand;
using scenario_tests::scenarioDir;

// One row of the table below: a file in the scenario directory, fragments its text report must
// contain, and the status name expected after "DriverEntryPoint returned ".
struct Example {
  const char *file;
  std::vector<const char *> keyLines;  // in the text report
  const char *bootStatus;
};
// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter, so a
// failing case shows its file name and not a dump of the struct's bytes.
void PrintTo(const Example &e, std::ostream *os) { *os << e.file; }

// Adds nothing of its own; it only binds the parameter type for TEST_P and the instantiation
// below.
class ExampleScenario : public ::testing::TestWithParam<Example> {};

// Runs platsim twice on the same file, once for the text report and once for JSON, as separate
// processes. The two reports are therefore compared across runs, which relies on a scenario giving
// the same result each time.
TEST_P(ExampleScenario, RunsAndReportsItsKeyLines) {
  const Example &e = GetParam();
  const auto text = runCommand(platsim() + " --scenario " + (scenarioDir() / e.file).string());
  // Exit code 0 means that the simulation ran, not that the boot succeeded: the refused-table
  // example ends with EFI_OUT_OF_RESOURCES and must still exit with 0.
  ASSERT_EQ(text.exitCode, 0) << text.out;
  EXPECT_NE(text.out.find(std::string("DriverEntryPoint returned ") + e.bootStatus), std::string::npos) << text.out;
  // The key lines are searched for independently, so their order in the report is not checked, and
  // one failed case names every line that is missing.
  for (const char *line : e.keyLines) EXPECT_NE(text.out.find(line), std::string::npos) << "missing: " << line;
  // A budget only where calls took time.
  const auto json = runCommand(platsim() + " --json --scenario " + (scenarioDir() / e.file).string());
  ASSERT_EQ(json.exitCode, 0);
  const auto doc = nlohmann::json::parse(json.out);
  // Holds in both directions: a budget heading over a total of zero fails just as a missing
  // heading over a non-zero total does.
  EXPECT_EQ(text.out.find("Time budget") != std::string::npos, doc["budget"]["total"]["total_ns"] != 0);

  // The JSON report carries the same run; its budget adds up.
  for (const auto &op : doc["budget"]["operations"])
    EXPECT_EQ(op["total_ns"].get<std::uint64_t>(),
              op["waits_ns"].get<std::uint64_t>() + op["wire_ns"].get<std::uint64_t>() +
                  op["semaphore_ns"].get<std::uint64_t>() + op["polling_ns"].get<std::uint64_t>())
        << op.dump();
}

// A fault in an example mostly shows on the line of the call it hits while the boot still returns
// EFI_SUCCESS; only the refused table changes the boot's own status. Lines are matched to the
// character, column spacing included, so a change in the report's layout has to be carried over
// here. Where a line gives a raw value and its decimal form, both are pinned, such as 0x02c4 with
// 708. Times are pinned where they show the effect of a fault, such as the 36549.100 us of the
// call that never gets the semaphore.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, ExampleScenario,
    ::testing::Values(
        Example{"variant0.json",
                {"PMIC calls through mPmicOps (variant 0):",
                 "[1] PreInit() slot 5 -> EFI_SUCCESS",
                 "i2c       bus 6 6E r 00 -> 2B ACK",
                 "i2c       bus 6 6E w 94 := 4C ACK",     // the first record of the revision-0x2B table
                 "i2c       bus 6 6E w 2B := 1E ACK",     // InitGpio, first pin
                 "sideband  port 4 w 0x104 := 0x000f5a00",  // InitPlatform, policy byte 0
                 "*idA = 0x2b, *idB = 0x1",
                 "GetBatteryVoltage() slot 30 -> 0x02c4 (708)",
                 "GetBatteryId() slot 29 -> 0x0123 (291)",
                 "IsDcInPresent() slot 15 -> FALSE",
                 "GetEventWord() slot 20 -> 0x8100",
                 "i2c       bus 6 6E w 61 := 07 ACK",     // SetOutputControl(1) over 0x04
                 "i2c       bus 6 5E w 20 := 36 ACK",     // a protected register, after the unlock
                 "GetEventsB(*events=0x0) slot 12: not available (empty slot), not called"},
                "EFI_SUCCESS"},
        Example{"variant0_semaphore.json",
                {"semaphore requested, granted after 2 polls",  // before each transaction
                 "semaphore released after holding it",
                 "[4] ReadRegister(register=0x1e) slot 1 -> 0x05 (5)"},
                "EFI_SUCCESS"},
        Example{"pram_override.json",
                {"SetVariable        Setup                        size 616  -> EFI_SUCCESS",
                 "Setup {EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9}: changed, 616 bytes, attributes 0x3",
                 "Region Size                       : 04000000"},
                "EFI_SUCCESS"},
        Example{"fault_setup_short.json",
                {"GetVariable        Setup                        size 600  -> EFI_SUCCESS",
                 "Setup {EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9}: unchanged, 600 bytes",
                 "Region Size                       : 04000000"},
                "EFI_SUCCESS"},
        Example{"variant1.json",
                {"PMIC calls through mPmicOps (variant 1):", "semaphore requested, granted after 2 polls",
                 "i2c       bus 2 6B", "firmware  RaiseTPL", "ReadSecondaryRegister(register=0x0) slot 3: not available"},
                "EFI_SUCCESS"},
        Example{"variant2.json", {"PMIC calls through mPmicOps (variant 2):", "i2c       bus 6 34"}, "EFI_SUCCESS"},
        Example{"variant3.json", {"PMIC calls through mPmicOps (variant 3):", "i2c       bus 6 4F"}, "EFI_SUCCESS"},
        Example{"variant4.json",
                {"PMIC calls through mPmicOps (variant 4):", "sideband  port 4 w 0x104 := 0x00000000",
                 "ReadRegister(register=0x0) slot 1 -> 0x00 (0), 0.000 us", "IsBatteryIdValid() slot 36 -> FALSE"},
                "EFI_SUCCESS"},
        Example{"bringup_story.json",
                {"[3] IsVbusPresent() slot 16 \"on battery\" -> FALSE",
                 "[4] DetectChargerType(*type=0x0) slot 40 \"on battery\" -> FALSE, *type = 0x0",
                 "wait 2000000 ns \"the board idles for 2 ms\"",
                 "set charger (bus 2 6B) {\"registers\":{\"0x08\":\"0x80\"}} \"charger plugged in\"",
                 "[5] IsVbusPresent() slot 16 \"after plug-in\" -> TRUE (0x1)",
                 "[6] DetectChargerType(*type=0x0) slot 40 \"after plug-in\" -> TRUE (0x1), *type = 0x1",
                 "[7] PeekEvents(*events=0x0) slot 41 \"event raised\" -> EFI_SUCCESS (0x0), *events = 0x21",
                 "[8] TakeEvents() slot 46 \"event taken\" -> 0x21 (33)",
                 "i2c       bus 6 5E w 12 := 21 ACK",  // taken: the events written back, write-1-to-clear
                 "[9] PeekEvents(*events=0xff) slot 41 \"after taking\" -> EFI_SUCCESS (0x0), *events = 0x0",
                 "[10] ReadAdcRaw() slot 42 \"late conversion\" -> 0x02a0 (672), 6"},  // about 6 ms: the 5 ms conversion
                "EFI_SUCCESS"},
        Example{"fault_pmic_nacks.json",
                {"i2c       bus 6 6E w (address only) NACK", "*idA = 0xff, *idB = 0xff", "GetEventWord() slot 20 -> 0xffff",
                 "WriteRegister(register=0x26, value=0x5a) slot 2 -> EFI_DEVICE_ERROR"},
                "EFI_SUCCESS"},
        Example{"fault_controller_stuck_active.json",
                {"WriteRegister(register=0x26, value=0x5a) slot 2 -> EFI_DEVICE_ERROR"}, "EFI_SUCCESS"},
        Example{"fault_controller_disabled.json",
                {"WriteRegister(register=0x26, value=0x5a) slot 2 -> EFI_NOT_READY", "*idA = 0xff, *idB = 0xff"},
                "EFI_SUCCESS"},
        Example{"fault_semaphore_never_granted.json",
                {"i2c       bus 6 6E w (address only) NACK", "COLLISION bus 6",
                 "powerunit its firmware uses bus 6 from 0.000 us to 1000000.000 us",
                 // the failures underneath the call, on its line
                 "-> EFI_DEVICE_ERROR (0x8000000000000007), 36549.100 us; underneath: 1 arbitration lost to the power "
                 "unit, 1 collision with the power unit, 1 semaphore time-out"},
                "EFI_SUCCESS"},
        Example{"fault_variable_read_fails.json",
                {"GetVariable        Setup                        size 616  -> EFI_DEVICE_ERROR"}, "EFI_SUCCESS"},
        Example{"fault_table_refused.json",
                {"InstallAcpiTable   PRAM                         size 48   -> EFI_OUT_OF_RESOURCES"},
                "EFI_OUT_OF_RESOURCES"},
        Example{"fault_hob_too_short.json",
                {"Region Base Address               : 0000000000000000", "Region Size                       : 00000000"},
                "EFI_SUCCESS"},
        Example{"fault_hob_list_misaligned.json",
                {"Region Base Address               : 0000000000000000", "Region Size                       : 00000000"},
                "EFI_SUCCESS"},
        Example{"fault_semaphore_granted_late.json",
                {"semaphore requested, not granted: withdrawn after 3000 polls",  // the time-out withdraws the request
                 "-> EFI_SUCCESS (0x0), 36595.000 us; underneath: 1 semaphore time-out",
                 "[2] ReadRegister(register=0x0) slot 1 -> 0x2b (43)"},
                "EFI_SUCCESS"}),
    [](const auto &info) {
      // Turns the file name into the case name: "variant0_semaphore.json" becomes
      // "variant0semaphore". GoogleTest refuses dots in such names, reserves underscores and needs
      // each name to be unique, so two files that differ only in underscores would clash.
      std::string name = info.param.file;
      name = name.substr(0, name.find('.'));
      std::erase(name, '_');
      return name;
    });

TEST(ExampleScenarios, EveryFileInScenariosHasItsTest) {
  std::size_t files = 0;
  // Looks at the directory itself and not at folders below it. The comparison adds 1 for a .json
  // file and 0 for anything else.
  for (const auto &entry : std::filesystem::directory_iterator(scenarioDir()))
    files += entry.path().extension() == ".json";
  // The literal stands for the number of rows in the table above and is not derived from it, so
  // adding or removing an example means changing both.
  EXPECT_EQ(files, 18u) << "a new example in scenarios/ needs its line in ExampleScenario";
}

TEST(Platsim, ABadScenarioStopsWithExitCode2AndNamesTheFieldBeforeAnythingRuns) {
  const auto dir = scenario_tests::scratchDir("bad");
  const auto file = scenario_tests::writeFile(dir / "bad.json", R"({"machine": {"i2c": {"6": {"stuck_activ": true}}}})");
  // The path is passed to platsim only so that a run that got under way could leave a file there;
  // the last check looks for it.
  const auto vcd = dir / "bad.vcd";
  // Standard error is merged into the captured output, because the comparison below expects the
  // message there.
  const auto run = runCommand(platsim() + " --scenario " + file.string() + " --vcd " + vcd.string() + " 2>&1");
  EXPECT_EQ(run.exitCode, 2);
  // The whole output is compared, so nothing else may be printed. The list of known fields is part
  // of it, in order, which means that a new field of an i2c controller has to be added here too.
  EXPECT_EQ(run.out, "platsim: scenario.machine.i2c.6: unknown field \"stuck_activ\" (did you mean \"stuck_active\"? known: condition, decoding, bar0, "
                     "bar1, clock_hz, tx_fifo_depth, rx_fifo_depth, enable_latency_ns, disable_latency_ns, "
                     "held_in_reset, stuck_active, enable_status_stuck_at)\n");
  // With the message alone, platsim could still have started the run before it rejected the file;
  // the absent waveform file rules out that it got as far as writing one.
  EXPECT_FALSE(std::filesystem::exists(vcd));
}

// Without --scenario platsim falls back on its default platform, so this pins what every scenario
// that leaves a setting out starts from.
TEST(Platsim, TheDefaultPlatformBootsWithoutPmicCalls) {
  const auto run = runCommand(platsim() + " --json");
  ASSERT_EQ(run.exitCode, 0);
  const auto doc = nlohmann::json::parse(run.out);
  // The JSON report gives the status as a number, and 0 is EFI_SUCCESS.
  EXPECT_EQ(doc["status"], 0);
  EXPECT_EQ(doc["pmic_type"], 0);
  EXPECT_TRUE(doc["pmic_calls"].empty());
  // The count is exact, so a boot that skips a write or makes an extra one on the default platform
  // fails here even when its status is still EFI_SUCCESS.
  EXPECT_EQ(doc["set_variable_calls"], 2);
}

}  // namespace
