// The shipped image against the host build: every scenario of scenarios/ and
// every scenario the scenario tests write inline runs on two platforms of its
// own, once on the host build and once on the image's bytes under CPU
// emulation. The boot status, tables, variables, firmware calls, PMIC results
// and out-parameters must be the same, and so must the trace, record for
// record (time, kind, width, address, value). A difference is reported at its
// first record, with the guest RIP and the image's symbol behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "model/image_runner/image_coverage.h"
#include "model/image_runner/image_driver.h"
#include "model/image_runner/unrunnable_blocks.h"
#include "model/scenario/scenario_json.h"
#include "pmic/register_setting.h"
#include "tests/scenario/inline_scenarios.h"
#include "tests/support/shipped_image.h"
#include "tools/platsim/boot_report.h"
#include "tools/platsim/pmic_report.h"
#include "tools/platsim/session.h"
#include "tools/platsim/trace_jsonl.h"

namespace {

struct Case {
  std::string name;
  std::string json;
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// The scenario files of a folder, by name.
std::vector<Case> scenarioFiles(const std::filesystem::path &dir) {
  std::vector<Case> cases;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    std::stringstream text;
    text << std::ifstream(entry.path()).rdbuf();
    cases.push_back({entry.path().stem().string(), text.str()});
  }
  std::sort(cases.begin(), cases.end(), [](const Case &a, const Case &b) { return a.name < b.name; });
  return cases;
}

const std::filesystem::path kSource = PROJECT_SOURCE_DIR;

// scenarios/, the paths of the image only the comparison takes
// (tests/scenario/image_paths/, which the fault sweep leaves alone), and the
// scenario tests' inline scenarios.
std::vector<Case> allScenarios() {
  std::vector<Case> cases = scenarioFiles(kSource / "scenarios");
  for (auto &c : scenarioFiles(kSource / "tests/scenario/image_paths")) cases.push_back({"path_" + c.name, c.json});
  for (const auto &s : scenario_tests::kInitPlatformScenarios) cases.push_back({std::string("InitPlatform_") + s.name, s.json});
  for (const auto &s : scenario_tests::kHostileHardwareScenarios) cases.push_back({std::string("hostile_") + s.name, s.json});
  cases.push_back({scenario_tests::kDefaultPlatform.name, scenario_tests::kDefaultPlatform.json});
  return cases;
}

using testing_support::shippedImage;

// Everything one run produced, as the reports give it.
struct Outcome {
  nlohmann::json report;                   // boot and PMIC calls
  std::string text;                        // the text report
  std::vector<nlohmann::json> records;     // the trace, one object per record
};

Outcome outcomeOf(model::Platform &platform, const platsim::Session &session) {
  Outcome o;
  o.report = platsim::jsonReport(platform, session);
  o.report["pmic_calls"] = platsim::pmicCallsJson(session);
  o.text = platsim::textReport(platform, session) + platsim::pmicCallsText(session);
  for (const auto &record : platform.trace().records()) o.records.push_back(platsim::traceRecordJson(record));
  return o;
}

// The first record in which the two traces differ, described; empty when they agree.
std::string firstTraceDifference(const Outcome &host, const Outcome &image, const model::ImageDriver &driver) {
  const std::size_t common = std::min(host.records.size(), image.records.size());
  std::size_t i = 0;
  while (i < common && host.records[i] == image.records[i]) i++;
  if (i == common && host.records.size() == image.records.size()) return {};
  auto line = [](const std::vector<nlohmann::json> &records, std::size_t n) {
    return n < records.size() ? records[n].dump() : std::string("(no record: the trace ends here)");
  };
  std::string where = "no guest RIP (the record was not caused by an image instruction)";
  // The record itself, or the last one before it that an image instruction caused.
  for (std::size_t n = std::min(i + 1, image.records.size()); n-- > 0;) {
    if (driver.cpu().ripOf(n)) {
      where = (n == i ? "guest RIP " : "after guest RIP ") + driver.cpu().describeRecord(n);
      break;
    }
  }
  return "trace record " + std::to_string(i) + " differs\n  host:  " + line(host.records, i) +
         "\n  image: " + line(image.records, i) + "\n  " + where;
}

// The scenario run by the host build and by `shipped`, each on a platform of its own.
struct Comparison {
  Outcome expected;  // the host build's
  Outcome actual;    // the image's
  std::string difference;  // the first differing trace record, described
};

Comparison compare(const std::string &json, const model::ShippedImage &shipped) {
  const model::ScenarioDocument document = model::parseScenario(json);
  Comparison c;
  model::Platform hostPlatform(document.scenario);
  model::HostDriver host(hostPlatform);
  c.expected = outcomeOf(hostPlatform, platsim::runSession(hostPlatform, host, document.pmicCalls));

  model::Platform imagePlatform(document.scenario);
  model::ImageDriver image(shipped, imagePlatform);
  c.actual = outcomeOf(imagePlatform, platsim::runSession(imagePlatform, image, document.pmicCalls));
  c.difference = firstTraceDifference(c.expected, c.actual, image);
  return c;
}

class ImageAgainstHost : public ::testing::TestWithParam<Case> {};

TEST_P(ImageAgainstHost, GivesTheSameRunRecordForRecord) {
  const auto [expected, actual, difference] = compare(GetParam().json, shippedImage());
  EXPECT_EQ(difference, "");
  EXPECT_EQ(actual.report, expected.report) << "the reports differ";
  EXPECT_EQ(actual.text, expected.text);
  EXPECT_FALSE(expected.records.empty());
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ImageAgainstHost, ::testing::ValuesIn(allScenarios()),
                         [](const auto &info) { return info.param.name; });

// Over every scenario of the comparison, the image runs every block of its
// code but those listed, with the reason, as unable to run on the model.
// (build/bin/imagecov shows the blocks per function.)
TEST(ImageCoverage, TheComparisonRunsEveryBlockOfTheImageThatCanRun) {
  model::ImageCoverage coverage(shippedImage());
  for (const auto &c : allScenarios()) {
    const model::ScenarioDocument document = model::parseScenario(c.json);
    model::Platform platform(document.scenario);
    model::ImageDriver image(shippedImage(), platform);
    image.cpu().recordCoverage();
    platsim::runSession(platform, image, document.pmicCalls);
    coverage.add(image);
  }
  std::cout << "blocks run: " << coverage.blocksRun() << " of " << coverage.blocks() << "\n";
  const auto check = model::checkCoverage(
      coverage, model::loadUnrunnableBlocks((kSource / "tests/scenario/unrunnable_image_blocks.json").string()));
  auto lines = [](const std::vector<std::string> &keys) {
    std::string out;
    for (const auto &k : keys) out += "\n  " + k;
    return out;
  };
  EXPECT_TRUE(check.neverRunUnlisted.empty()) << "blocks that never ran:" << lines(check.neverRunUnlisted);
  EXPECT_TRUE(check.listedButRun.empty()) << "listed as unable to run, yet they ran:" << lines(check.listedButRun);
  EXPECT_TRUE(check.listedButAbsent.empty()) << "listed, yet not in the image:" << lines(check.listedButAbsent);
}

// One byte of the image file changed: the Value of the first record of the
// variant-0 platform settings, which InitPlatform writes to the PMIC.
TEST(ImageAgainstHostWithAPlantedFault, StopsAtTheFirstDifferingRecordAndNamesTheGuestCode) {
  const model::ShippedImage &original = shippedImage();
  const auto rva = original.symbols.rvaOf("mVariant0PlatformSettings");
  ASSERT_TRUE(rva);
  const auto offset = model::PeImage(original.bytes).fileOffsetOf(*rva + __builtin_offsetof(REGISTER_SETTING, Value));
  ASSERT_TRUE(offset);
  model::ShippedImage planted{original.bytes, original.symbols};
  planted.bytes[*offset] ^= 0x01;

  const auto [expected, actual, difference] =
      compare(R"({"pmic_calls": ["InitPlatform"]})", planted);
  std::cout << difference << "\n";
  EXPECT_NE(difference.find("trace record"), std::string::npos) << difference;
  EXPECT_NE(difference.find("guest RIP 0x"), std::string::npos) << difference;
  EXPECT_NE(actual.report, expected.report);
}

}  // namespace
