#include "model/image_runner/primitive_sites.h"

#include <algorithm>
#include <memory>

#include "model/image_runner/disassembler.h"

namespace model {

namespace {

// The image's functions that make hardware accesses.
constexpr const char *kPrimitives[] = {"ReadMmio8", "ReadMmio16", "ReadMmio32", "WriteMmio32", "ReadPort32", "WritePort8"};

bool accesses(const cs_insn &insn) {
  if (insn.id == X86_INS_IN || insn.id == X86_INS_OUT) return true;
  if (insn.id == X86_INS_LEA) return false;  // computes an address, reads nothing
  const cs_x86 &x86 = insn.detail->x86;
  return std::any_of(x86.operands, x86.operands + x86.op_count, [](const cs_x86_op &op) { return op.type == X86_OP_MEM; });
}

// RVA of the first accessing instruction of the code [begin, end), 0 when none.
std::uint32_t accessIn(const Disassembler &d, const std::uint8_t *code, std::uint32_t begin, std::uint32_t end) {
  std::unique_ptr<cs_insn, void (*)(cs_insn *)> insn(cs_malloc(d.handle), [](cs_insn *i) { cs_free(i, 1); });
  std::size_t left = end - begin;
  std::uint64_t at = begin;
  while (left > 0 && cs_disasm_iter(d.handle, &code, &left, &at, insn.get())) {
    if (accesses(*insn)) return static_cast<std::uint32_t>(insn->address);
    if (cs_insn_group(d.handle, insn.get(), CS_GRP_RET)) break;
  }
  return 0;
}

}  // namespace

std::vector<PrimitiveSite> primitiveSites(const PeImage &image, const LinkMap &symbols) {
  const Disassembler d;
  std::vector<PrimitiveSite> sites;
  for (const char *name : kPrimitives)
    for (const auto &[begin, end] : symbols.extentsOf(name)) {
      const std::uint32_t access = image.contains(image.address() + end - 1) ? accessIn(d, image.base() + begin, begin, end) : 0;
      sites.push_back({image.address() + begin, image.address() + end, access != 0 ? image.address() + access : 0});
    }
  std::sort(sites.begin(), sites.end(), [](const auto &a, const auto &b) { return a.begin < b.begin; });
  return sites;
}

}  // namespace model
