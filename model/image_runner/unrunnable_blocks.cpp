/*
 * Reads the list of blocks that cannot run and holds it against recorded coverage. checkCoverage
 * splits the entries into function and block keys, walks the image's blocks to find mismatches in
 * either direction, then reports keys that matched nothing. unrunnableReason looks up a single
 * block in the same list.
 */
#include "model/image_runner/unrunnable_blocks.h"

#include <fstream>
#include <map>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace model {

std::string functionKey(const FunctionCoverage &function) { return function.name + " (" + function.object + ")"; }

std::vector<UnrunnableEntry> loadUnrunnableBlocks(const std::string &path) {
  std::ifstream in(path);
  if (!in) throw ImageError(fmt::format("cannot read the list of unrunnable blocks {}", path));
  std::vector<UnrunnableEntry> out;
  try {
    // Comments in the JSON are accepted. A missing function or block becomes an empty string,
    // while a missing reason throws and ends as an ImageError.
    for (const auto &e : nlohmann::json::parse(in, nullptr, true, true))
      out.push_back({e.value("function", ""), e.value("block", ""), e.at("reason").get<std::string>()});
  } catch (const nlohmann::json::exception &e) {
    throw ImageError(fmt::format("{}: {}", path, e.what()));
  }
  return out;
}

// The first matching entry wins. The result points into `unrunnable`, so it is good only while
// that vector lives unchanged.
const std::string *unrunnableReason(const std::vector<UnrunnableEntry> &unrunnable, const FunctionCoverage &function,
                                    const CodeBlock &block) {
  for (const auto &e : unrunnable)
    if (e.function == functionKey(function) || e.block == block.key) return &e.reason;
  return nullptr;
}

CoverageCheck checkCoverage(const ImageCoverage &coverage, const std::vector<UnrunnableEntry> &unrunnable) {
  std::set<std::string> functions, blocks;
  for (const auto &e : unrunnable) (e.function.empty() ? blocks : functions).insert(e.function.empty() ? e.block : e.function);
  CoverageCheck check;
  std::set<std::string> seenFunctions, seenBlocks;
  for (const auto &f : coverage.functions()) {
    const bool wholeFunction = functions.contains(functionKey(f));
    if (wholeFunction) seenFunctions.insert(functionKey(f));
    for (const auto &b : f.blocks) {
      const bool listed = wholeFunction || blocks.contains(b.key);
      // Noted even when the whole function is listed, so that a separate entry for this block is
      // not reported as absent.
      if (blocks.contains(b.key)) seenBlocks.insert(b.key);
      if (listed && b.run) check.listedButRun.push_back(b.key);
      if (!listed && !b.run) check.neverRunUnlisted.push_back(b.key);
    }
  }
  for (const auto &f : functions)
    if (!seenFunctions.contains(f)) check.listedButAbsent.push_back(f);
  for (const auto &b : blocks)
    if (!seenBlocks.contains(b)) check.listedButAbsent.push_back(b);
  return check;
}

}  // namespace model
