// The image's hardware primitives (ReadMmio8 .. WritePort8), found once at
// load: small leaf functions that make one access each, by one instruction.
// Knowing where that instruction lies, the runner learns the exact RIP of an
// access from the start of the translated block alone, with no hook on each
// instruction. The instruction is found by the emulator that will run it:
// each primitive is stepped alone, an instruction at a time, with every
// register pointing into a physical address space that only notes an
// access; a spill to the stack is no access.
#pragma once
#include <cstdint>
#include <vector>

#include "model/image_runner/link_map.h"
#include "model/image_runner/pe_image.h"

namespace model {

struct PrimitiveSite {
  std::uint64_t begin;   // guest [begin, end) of the function
  std::uint64_t end;
  std::uint64_t access;  // the instruction that makes its access; 0: none within its first instructions
  // The access instruction, when code entered at `address` runs into it.
  [[nodiscard]] bool reaches(std::uint64_t address) const { return access != 0 && address >= begin && address <= access; }
};

// Every primitive of the image loaded at `image.address()`, in address order.
std::vector<PrimitiveSite> primitiveSites(const PeImage &image, const LinkMap &symbols);

}  // namespace model
