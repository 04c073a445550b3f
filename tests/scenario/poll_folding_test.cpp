// The folding of a call's traffic: runs of waits become one wait, a round of
// lines repeated at least three times becomes one poll-loop line, loops
// inside loops fold too, and what breaks a round stays a line of its own.
#include <gtest/gtest.h>

#include "tools/platsim/poll_folding.h"

namespace {

using platsim::LineFolder;
using platsim::PollLoop;
using platsim::TrafficKind;
using platsim::TrafficLine;

// 'r': a sideband read of 0x10e -> 2, 'g': the same read -> 1, 'w': a wait of 10 us; 1 us apart each.
std::vector<TrafficLine> linesOf(const std::string &pattern) {
  std::vector<TrafficLine> out;
  model::Nanoseconds t = 0;
  for (char c : pattern) {
    if (c == 'w') {
      out.push_back({t, t + 10'000, TrafficKind::Wait, platsim::WaitRun{10'000, 1}});
      t += 10'000;
    } else {
      out.push_back({t, t, TrafficKind::Sideband, model::SidebandMessage{4, 0x10E, c == 'r' ? 2u : 1u, false}});
    }
    t += 1'000;
  }
  return out;
}

// Folded lines as letters: 'r', 'g', 'w' (waits merged: "w3" for three), "L5(...)" for a loop of
// five rounds ("$": up to the call's return).
std::string shapeOf(const std::vector<TrafficLine> &lines) {
  std::string out;
  for (const auto &line : lines) {
    if (!out.empty()) out += " ";
    if (const auto *w = std::get_if<platsim::WaitRun>(&line.detail))
      out += w->count == 1 ? "w" : "w" + std::to_string(w->count);
    else if (const auto *m = std::get_if<model::SidebandMessage>(&line.detail))
      out += m->value == 2 ? "r" : "g";
    else if (const auto *p = std::get_if<PollLoop>(&line.detail))
      out += "L" + std::to_string(p->count) + "(" + shapeOf(p->pattern) + ")" + (p->endedWithCall ? "$" : "");
  }
  return out;
}

std::string folded(const std::string &pattern) {
  LineFolder folder;
  for (auto &line : linesOf(pattern)) folder.add(std::move(line));
  return shapeOf(folder.finish());
}

TEST(PollFolding, FoldsRepeatedRoundsAndKeepsWhatBreaksThem) {
  struct Case {
    const char *input;
    const char *expected;
  } cases[] = {
      {"rr", "r r"},                          // twice is no loop
      {"rrrg", "L3(r) g"},                    // the reading that ends it stays below it
      {"rrrrr", "L5(r)$"},                    // to the end of the call
      {"wwwg", "w3 g"},                       // waits with nothing between are one wait
      {"rwrwrwrwg", "L4(r w) g"},             // a poll and its delay
      {"rwrwrwrg", "L3(r w) r g"},            // a round begun and not finished is shown as it ran
      {"grwrwrwgrwrwrwgrwrwrwg", "L3(g L3(r w)) g"},  // a loop of loops
  };
  for (const auto &c : cases) EXPECT_EQ(folded(c.input), c.expected) << c.input;
}

TEST(PollFolding, ALoopCarriesItsCountSpanAndTimeWaiting) {
  LineFolder folder;
  std::string polls;
  for (int i = 0; i < 3000; i++) polls += "rw";
  for (auto &line : linesOf(polls + "g"))
    folder.add(std::move(line));
  const auto lines = folder.finish();
  ASSERT_EQ(lines.size(), 2u);
  const auto &loop = std::get<PollLoop>(lines[0].detail);
  EXPECT_EQ(loop.count, 3000u);
  EXPECT_EQ(loop.waited, 3000 * 10'000);
  EXPECT_EQ(lines[0].at, 0);
  EXPECT_EQ(lines[0].end, 3000 * 12'000 - 1'000);  // the end of the last wait
  EXPECT_EQ(platsim::lineText(lines[0]),
            "poll loop: 3000 rounds of (sideband port 4 r 0x10e -> 0x00000002; wait 10.0 us) over 35999.000 us, "
            "30000.000 us of it waiting");
  EXPECT_EQ(platsim::lineJson(lines[0], 0)["poll_loop"]["count"], 3000);
}

}  // namespace
