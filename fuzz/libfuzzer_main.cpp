// The standard libFuzzer entry point: a violated oracle aborts, so the
// engine keeps the input as a crash.
#include <cstdio>
#include <cstdlib>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (const auto finding = fuzz::runInput({data, size}, nullptr)) {
    std::fprintf(stderr, "%s: oracle \"%s\" violated in %s: %s\n", fuzz::kTargetName,
                 finding->violation.oracle.c_str(), finding->operation.c_str(), finding->violation.detail.c_str());
    std::abort();
  }
  return 0;
}
