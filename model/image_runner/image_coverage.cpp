/*
 * Cuts the image's code into basic blocks once and then marks the blocks that ran. The constructor
 * maps a copy of the image, walks the symbols in its executable sections and gives the bytes from
 * one symbol to the next to blocksOf(). add() compares the result with the translated blocks that
 * a driver's CPU recorded. Blocks are kept as RVAs, because each driver has its image at a base of
 * its own.
 */
#include "model/image_runner/image_coverage.h"

#include <capstone/capstone.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <set>

namespace model {

namespace {

struct Disassembler {
  csh handle = 0;
  // A failed open throws before the object exists, so the destructor never closes a handle that
  // was not opened.
  Disassembler() {
    if (cs_open(CS_ARCH_X86, CS_MODE_64, &handle) != CS_ERR_OK) throw ImageError("cannot open the x86-64 disassembler");
    // blocksOf() reads operands and endsBlock() asks for groups, and Capstone fills in both only
    // with detail on.
    cs_option(handle, CS_OPT_DETAIL, CS_OPT_ON);
  }
  ~Disassembler() { cs_close(&handle); }
  // A copy would close the same handle a second time.
  Disassembler(const Disassembler &) = delete;
  Disassembler &operator=(const Disassembler &) = delete;
};

bool isPadding(const cs_insn &insn) { return insn.id == X86_INS_INT3 || insn.id == X86_INS_NOP; }

// A call does not end a block, since control normally comes back to the instruction after it.
bool endsBlock(csh handle, const cs_insn &insn) {
  return cs_insn_group(handle, &insn, CS_GRP_JUMP) || cs_insn_group(handle, &insn, CS_GRP_RET) ||
         cs_insn_group(handle, &insn, CS_GRP_IRET) || insn.id == X86_INS_UD2 || insn.id == X86_INS_INT3 ||
         insn.id == X86_INS_HLT;
}

// The blocks of the code [begin, end) of one function (RVAs; `code` holds its bytes).
std::vector<CodeBlock> blocksOf(const Disassembler &d, const std::uint8_t *code, std::uint32_t begin, std::uint32_t end,
                                const LinkMap &symbols) {
  struct Instruction {
    std::uint32_t rva;
    std::uint32_t size;
    bool padding;
  };
  std::vector<Instruction> instructions;
  // The set sorts the leaders and drops repeats, so each block can end where the next leader
  // begins.
  std::set<std::uint32_t> leaders{begin};
  // Data the code addresses inside the function (a switch's jump table,
  // which the compiler may put after the function's code) ends its code.
  std::uint32_t codeEnd = end;
  std::unique_ptr<cs_insn, void (*)(cs_insn *)> insn(cs_malloc(d.handle), [](cs_insn *i) { cs_free(i, 1); });
  const std::uint8_t *bytes = code;
  std::size_t left = end - begin;
  std::uint64_t at = begin;
  while (left > 0) {
    // On success Capstone moves bytes, left and at past the instruction; on failure it leaves
    // them, so the branch below must step itself or the loop would not end.
    if (!cs_disasm_iter(d.handle, &bytes, &left, &at, insn.get())) {
      // Not an instruction: data or padding the disassembler does not know; skip a byte.
      instructions.push_back({static_cast<std::uint32_t>(at), 1, true});
      bytes++, left--, at++;
      continue;
    }
    const cs_insn &i = *insn;
    instructions.push_back({static_cast<std::uint32_t>(i.address), i.size, isPadding(i)});
    if (i.id == X86_INS_LEA) {
      const cs_x86_op &source = i.detail->x86.operands[1];
      if (source.type == X86_OP_MEM && source.mem.base == X86_REG_RIP) {
        const auto target = static_cast<std::uint64_t>(static_cast<std::int64_t>(i.address + i.size) + source.mem.disp);
        // Keeps the lowest address ahead of its LEA. A 7-byte LEA at 0x1010 with displacement 0x29
        // gives 0x1040, and the code then ends there.
        if (target > i.address && target < codeEnd) codeEnd = static_cast<std::uint32_t>(target);
      }
    }
    if (!endsBlock(d.handle, i)) continue;
    leaders.insert(static_cast<std::uint32_t>(i.address + i.size));
    const cs_x86 &x86 = i.detail->x86;
    if (cs_insn_group(d.handle, &i, CS_GRP_JUMP) && x86.op_count == 1 && x86.operands[0].type == X86_OP_IMM) {
      const auto target = static_cast<std::uint64_t>(x86.operands[0].imm);
      // A jump that leaves the function, such as a tail call, adds no leader here.
      if (target >= begin && target < end) leaders.insert(static_cast<std::uint32_t>(target));
    }
  }
  std::vector<CodeBlock> blocks;
  for (auto leader = leaders.begin(); leader != leaders.end(); ++leader) {
    const std::uint32_t blockEnd =
        std::next(leader) == leaders.end() ? codeEnd : std::min(*std::next(leader), codeEnd);
    // Leaders can lie in the data behind codeEnd, or at the function's end when its last
    // instruction is a jump or return; neither starts a block.
    if (*leader >= codeEnd) break;
    // A block is code when any instruction in it is not padding.
    const bool isCode = std::any_of(instructions.begin(), instructions.end(), [&](const Instruction &in) {
      return in.rva >= *leader && in.rva < blockEnd && !in.padding;
    });
    if (isCode) blocks.push_back({*leader, blockEnd, symbols.describe(*leader), false});
  }
  return blocks;
}

}  // namespace

std::size_t FunctionCoverage::blocksRun() const {
  return static_cast<std::size_t>(std::count_if(blocks.begin(), blocks.end(), [](const CodeBlock &b) { return b.run; }));
}

ImageCoverage::ImageCoverage(const ShippedImage &shipped) {
  const PeImage image(shipped.bytes);
  const Disassembler d;
  const auto &symbols = shipped.symbols.symbols();
  for (const auto &section : image.sections()) {
    if (!section.executable) continue;
    // Only the bytes copied from the file count, not the zero fill behind them.
    const std::uint32_t sectionEnd = section.rva + section.fileSize;
    for (std::size_t i = 0; i < symbols.size(); i++) {
      const std::uint32_t begin = symbols[i].rva;
      if (begin < section.rva || begin >= sectionEnd) continue;
      if (i + 1 < symbols.size() && symbols[i + 1].rva == begin) continue;  // an alias: the last name takes it
      const std::uint32_t end = i + 1 < symbols.size() ? std::min(symbols[i + 1].rva, sectionEnd) : sectionEnd;
      functions_.push_back({undecoratedName(symbols[i].name), symbols[i].object,
                            blocksOf(d, image.base() + begin, begin, end, shipped.symbols)});
    }
  }
}

void ImageCoverage::add(const ImageDriver &driver) {
  const std::uint64_t base = driver.image().address();
  const auto &run = driver.cpu().blocksRun();
  for (auto &function : functions_)
    for (auto &block : function.blocks) {
      // Marks are never taken back, so calls for several drivers add up.
      if (block.run) continue;
      // The last translated block that starts at or before the block's start.
      auto it = run.upper_bound(base + block.rva);
      if (it == run.begin()) continue;
      --it;
      // A translated block at RVA 0x1000 of 0x20 bytes covers a block starting at 0x1010, but not
      // one at 0x1020.
      block.run = base + block.rva < it->first + it->second;
    }
}

std::size_t ImageCoverage::blocks() const {
  return std::accumulate(functions_.begin(), functions_.end(), std::size_t{0},
                         [](std::size_t n, const FunctionCoverage &f) { return n + f.blocks.size(); });
}

std::size_t ImageCoverage::blocksRun() const {
  return std::accumulate(functions_.begin(), functions_.end(), std::size_t{0},
                         [](std::size_t n, const FunctionCoverage &f) { return n + f.blocksRun(); });
}

}  // namespace model
