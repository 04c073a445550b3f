// The blocks of the image's code that no platform of the model can run,
// each with the reason: a whole function ("function": "Name (object)") or
// one block ("block": "Name+0x1c (object)"). The coverage check demands that
// every other block ran, and that every listed one still exists and never
// ran, so the list stays true as the driver changes.
#pragma once
#include <string>
#include <vector>

#include "model/image_runner/image_coverage.h"

namespace model {

struct UnrunnableEntry {
  std::string function;  // or
  std::string block;
  std::string reason;
};

// Reads the list (a JSON array of entries); ImageError when it cannot.
std::vector<UnrunnableEntry> loadUnrunnableBlocks(const std::string &path);

struct CoverageCheck {
  std::vector<std::string> neverRunUnlisted;  // blocks that must run and did not
  std::vector<std::string> listedButRun;      // listed, yet they ran
  std::vector<std::string> listedButAbsent;   // listed, yet the image has no such block or function
  [[nodiscard]] bool holds() const { return neverRunUnlisted.empty() && listedButRun.empty() && listedButAbsent.empty(); }
};

CoverageCheck checkCoverage(const ImageCoverage &coverage, const std::vector<UnrunnableEntry> &unrunnable);

// "Name (object)", the key of a function in the list.
std::string functionKey(const FunctionCoverage &function);

// The reason the list gives for a block that cannot run; nothing when it is not listed.
const std::string *unrunnableReason(const std::vector<UnrunnableEntry> &unrunnable, const FunctionCoverage &function,
                                    const CodeBlock &block);

}  // namespace model
