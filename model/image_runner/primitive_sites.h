// The image's hardware primitives (ReadMmio8 .. WritePort8), found once at
// load: small leaf functions that make one access each, by one instruction.
// Knowing where that instruction lies, the runner learns the exact RIP of an
// access from the start of the translated block alone, with no hook on each
// instruction.
#pragma once
#include <cstdint>
#include <vector>

#include "model/image_runner/link_map.h"
#include "model/image_runner/pe_image.h"

namespace model {

struct PrimitiveSite {
  std::uint64_t begin;   // guest [begin, end) of the function
  std::uint64_t end;
  std::uint64_t access;  // its first IN, OUT or instruction with a memory operand; 0: none
  // The access instruction, when code entered at `address` runs into it.
  [[nodiscard]] bool reaches(std::uint64_t address) const { return access != 0 && address >= begin && address <= access; }
};

// Every primitive of the image loaded at `image.address()`, in address order.
std::vector<PrimitiveSite> primitiveSites(const PeImage &image, const LinkMap &symbols);

}  // namespace model
