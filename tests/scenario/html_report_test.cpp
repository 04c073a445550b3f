// platsim --html: one self-contained page (nothing it refers to lies
// outside it, the scenario's own texts escaped), which a real browser loads
// without a script error, its timeline holding every call of the scenario.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tests/scenario/platsim_runner.h"

namespace {

using scenario_tests::platsim;
using scenario_tests::runCommand;
using scenario_tests::scenarioDir;
using scenario_tests::scratchDir;

std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::filesystem::path writeHtml(const std::filesystem::path &scenario, const std::filesystem::path &dir) {
  const auto page = dir / "report.html";
  const auto run = runCommand(platsim() + " --scenario " + scenario.string() + " --html " + page.string() + " >/dev/null");
  EXPECT_EQ(run.exitCode, 0);
  return page;
}

TEST(HtmlReport, IsSelfContainedAndEscapesTheScenariosTexts) {
  const auto dir = scratchDir("html-escape");
  const auto scenario = scenario_tests::writeFile(
      dir / "s.json", R"({"description": "<script>alert(1)</script>", "pmic_calls": [{"op": "PreInit", "label": "a<b"}]})");
  const std::string page = readFile(writeHtml(scenario, dir));
  EXPECT_EQ(page.find("<script>alert(1)"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("data-label=\"a&lt;b\""), std::string::npos);
  // Nothing is fetched: no external stylesheet, script, image or font; the
  // only URL is the SVG namespace name.
  for (const char *outside : {"<link", " src=", "url(", "@import", "https:"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  std::string rest = page;
  for (std::size_t at; (at = rest.find("http://")) != std::string::npos; rest = rest.substr(at + 1))
    EXPECT_EQ(rest.compare(at, 26, "http://www.w3.org/2000/svg"), 0) << rest.substr(at, 40);
}

// Debian's headless Chromium, with nothing of its own reaching the network,
// in an empty profile of its own.
std::string chromium(const std::filesystem::path &profile) {
  const auto which = runCommand("command -v chromium");
  if (which.exitCode != 0) return "";
  std::string command = which.out.substr(0, which.out.find('\n')) +
                        " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --user-data-dir=" + profile.string();
  // Its sandbox refuses to run as root; the project's users are not root.
  if (::geteuid() == 0) command += " --no-sandbox";
  return command;
}

TEST(HtmlReport, LoadsInABrowserWithoutAScriptErrorAndItsTimelineHoldsEveryCall) {
  const auto dir = scratchDir("html-browser");
  const auto scenario = scenarioDir() / "bringup_story.json";
  const auto page = writeHtml(scenario, dir);
  std::filesystem::create_directories(dir / "profile");
  const std::string browser = chromium(dir / "profile");
  ASSERT_FALSE(browser.empty()) << "chromium is not on PATH (scripts/ensure-deps.sh installs it)";
  const auto dom = runCommand("timeout 120 " + browser + " --dump-dom file://" + page.string() + " 2>/dev/null");
  ASSERT_EQ(dom.exitCode, 0) << dom.out;

  // What the page's own script found, written into #page-check.
  std::smatch check;
  ASSERT_TRUE(std::regex_search(dom.out, check, std::regex(R"(<div id="page-check"[^>]*>)"))) << dom.out.substr(0, 2000);
  const std::string div = check.str();
  auto attribute = [&](const std::string &name) {
    std::smatch m;
    return std::regex_search(div, m, std::regex(name + R"(="([^"]*)\")")) ? m[1].str() : std::string("(missing)");
  };
  EXPECT_EQ(attribute("data-errors"), "0") << div;
  EXPECT_EQ(attribute("data-lanes"), "5") << div;  // buses 2 and 6, waits, semaphore, the power unit

  std::string names;
  std::size_t calls = 0;
  const auto json = runCommand(platsim() + " --json --scenario " + scenario.string());
  const auto doc = nlohmann::json::parse(json.out);
  for (const auto &call : doc["pmic_calls"]) {
    names += (names.empty() ? "" : "|") + call["op"].get<std::string>();
    calls++;
  }
  EXPECT_EQ(attribute("data-timeline-calls"), std::to_string(calls)) << div;
  EXPECT_EQ(attribute("data-call-names"), names) << div;
}

}  // namespace
