// platsim's command line as a new user meets it: the file as the only
// argument, and a file that cannot be used stopped with exit code 2, its path
// and the reason in plain words.
#include <gtest/gtest.h>

#include "tests/scenario/platsim_runner.h"

namespace {

using scenario_tests::platsim;
using scenario_tests::runCommand;

TEST(PlatsimCommandLine, AFileAloneIsTheScenarioAndGivesTheReportOfScenarioOption) {
  const std::string file = (scenario_tests::scenarioDir() / "variant1.json").string();
  const auto positional = runCommand(platsim() + " " + file);
  const auto option = runCommand(platsim() + " --scenario " + file);
  ASSERT_EQ(positional.exitCode, 0) << positional.out;
  EXPECT_NE(positional.out.find("PMIC calls through mPmicOps (variant 1):"), std::string::npos);
  EXPECT_EQ(positional.out, option.out);
  // Two scenarios at once are a usage error, not a silent choice of one.
  EXPECT_NE(runCommand(platsim() + " --scenario " + file + " " + file + " 2>&1").exitCode, 0);
}

struct UnusableFile {
  const char *name;
  const char *contents;  // nullptr: the path does not exist; "/": a directory
  const char *reason;    // what follows "platsim: PATH: "
};

TEST(PlatsimCommandLine, AFileThatCannotBeUsedIsAScenarioErrorWithItsPath) {
  const auto dir = scenario_tests::scratchDir("unusable");
  const UnusableFile cases[] = {
      {"missing.json", nullptr, "cannot be read: No such file or directory"},
      {"folder.json", "/", "cannot be read: it is a directory"},
      {"truncated.json", R"({"machine": )", "not valid JSON: parse error at line 1, column 13: syntax error"},
      // A number the parser cannot hold is no crash of the tool either.
      {"huge.json", R"({"machine": {"revision": 1e400}})", "not valid JSON: number overflow parsing '1e400'"},
  };
  for (const auto &c : cases) {
    const auto path = dir / c.name;
    if (c.contents && std::string(c.contents) == "/") std::filesystem::create_directories(path);
    else if (c.contents) scenario_tests::writeFile(path, c.contents);
    const auto run = runCommand(platsim() + " " + path.string() + " 2>&1");
    EXPECT_EQ(run.exitCode, 2) << c.name;
    EXPECT_EQ(run.out.rfind("platsim: " + path.string() + ": " + c.reason, 0), 0u) << run.out;
    EXPECT_EQ(run.out.find("json.exception"), std::string::npos) << run.out;
  }
}

}  // namespace

// The primitive accesses are in the report only when --show names them, and
// then the other kinds named are listed as ever.
TEST(PlatsimCommandLine, ShowAccessListsThePrimitiveAccessesOnlyWhenNamed) {
  const std::string file = (scenario_tests::scenarioDir() / "variant0.json").string();
  const auto plain = scenario_tests::runCommand(scenario_tests::platsim() + " " + file);
  const auto named = scenario_tests::runCommand(scenario_tests::platsim() + " --show access,i2c " + file);
  ASSERT_EQ(plain.exitCode, 0);
  ASSERT_EQ(named.exitCode, 0);
  EXPECT_EQ(plain.out.find("  access  "), std::string::npos);
  EXPECT_NE(named.out.find("  access    config w 00:18.7 0x04 (I2C controller 6, command) := 0x00000406"), std::string::npos)
      << named.out;
  EXPECT_NE(named.out.find("  i2c       bus 6 6E"), std::string::npos);
  EXPECT_EQ(named.out.find("  wait  "), std::string::npos);
}
