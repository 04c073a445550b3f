/*
 * Ranks the known names by edit distance to a given one and words the nearest as a question.
 */
#include "model/scenario/closest_names.h"

#include <algorithm>
#include <cctype>

namespace model {

namespace {

// tolower is undefined for a negative char, hence the cast.
char folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Edit distance with the swap of two neighbours as one edit (a typing slip
// as common as a missed key), case folded.
std::size_t editDistance(const std::string &a, const std::string &b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); i++) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); j++) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); i++)
    for (std::size_t j = 1; j <= b.size(); j++) {
      const std::size_t cost = folded(a[i - 1]) == folded(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // "sue" for "use" costs 1 here instead of 2 by substitutions.
      if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) && folded(a[i - 2]) == folded(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

}  // namespace

std::vector<std::string> closestNames(const std::string &given, const std::vector<std::string> &known) {
  // Eight characters allow 2 edits, two still allow 1.
  const std::size_t allowed = std::max<std::size_t>(1, given.size() / 3);
  std::size_t best = allowed;
  std::vector<std::string> out;
  for (const auto &name : known) {
    const std::size_t d = editDistance(given, name);
    // A nearer name tightens the limit and drops the earlier finds; an equal one joins them.
    if (d > best) continue;
    if (d < best) out.clear();
    best = d;
    out.push_back(name);
  }
  return out;
}

std::string didYouMean(const std::string &given, const std::vector<std::string> &known) {
  const auto names = closestNames(given, known);
  if (names.empty()) return "";
  std::string out = "did you mean ";
  // Three names read "a", "b" or "c".
  for (std::size_t i = 0; i < names.size(); i++)
    out += (i == 0 ? "\"" : i + 1 == names.size() ? " or \"" : ", \"") + names[i] + "\"";
  return out + "? ";
}

}  // namespace model
