// "Did you mean": the known names closest to a mistyped one, so that a
// complaint about an unknown operation, field, device kind or status name
// points at the intended one.
#pragma once
#include <string>
#include <vector>

namespace model {

// The known names nearest to `given` by edit distance (ignoring case, a swap
// of neighbours one edit), when
// one is near enough to be a plausible slip: at most a third of the name's
// length away, and at least one edit allowed. Ties are all returned, in the
// order of `known`.
std::vector<std::string> closestNames(const std::string &given, const std::vector<std::string> &known);

// "did you mean \"x\"? " for the closest names, or "" when none is close.
std::string didYouMean(const std::string &given, const std::vector<std::string> &known);

}  // namespace model
