#include "model/image_runner/primitive_sites.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <memory>
#include <string>

namespace model {

namespace {

// The image's functions that make hardware accesses.
constexpr const char *kPrimitives[] = {"ReadMmio8", "ReadMmio16", "ReadMmio32", "WriteMmio32", "ReadPort32", "WritePort8"};
// More instructions than a primitive runs before its access.
constexpr int kMostSteps = 16;
// What every register holds while a primitive is stepped: an address in
// the physical address space, so that any access through one reaches it.
constexpr std::uint64_t kRegisterValue = 0x1000;
constexpr int kRegisters[] = {UC_X86_REG_RAX, UC_X86_REG_RBX, UC_X86_REG_RCX, UC_X86_REG_RDX, UC_X86_REG_RSI,
                              UC_X86_REG_RDI, UC_X86_REG_RBP, UC_X86_REG_R8,  UC_X86_REG_R9,  UC_X86_REG_R10,
                              UC_X86_REG_R11, UC_X86_REG_R12, UC_X86_REG_R13, UC_X86_REG_R14, UC_X86_REG_R15};

void must(uc_err err, const char *what) {
  if (err != UC_ERR_OK) throw ImageError(std::string("CPU emulation of the primitives: ") + what + ": " + uc_strerror(err));
}

// An emulator of its own over the image's code, whose physical address
// space and ports only note that an instruction reached them.
class Stepper {
 public:
  explicit Stepper(const PeImage &image) {
    uc_engine *uc = nullptr;
    must(uc_open(UC_ARCH_X86, UC_MODE_64, &uc), "open");
    engine_.reset(uc);
    for (const auto &s : image.sections())
      if (s.executable)
        must(uc_mem_map_ptr(engine_.get(), image.address() + s.rva, s.size, UC_PROT_READ | UC_PROT_EXEC, image.base() + s.rva),
             "map the image's code");
    // A stack just past the image, which nothing else of this emulator uses.
    stackTop_ = image.address() + ((image.size() + PeImage::kPageSize - 1) & ~(PeImage::kPageSize - 1)) + kStackSize;
    must(uc_mem_map(engine_.get(), stackTop_ - kStackSize, kStackSize, UC_PROT_READ | UC_PROT_WRITE), "map a stack");
    must(uc_mmio_map(engine_.get(), 0, std::uint64_t{1} << 32, read, this, write, this), "map the physical address space");
    uc_hook hook;
    must(uc_hook_add(engine_.get(), &hook, UC_HOOK_INSN, reinterpret_cast<void *>(in), this, 1, 0, UC_X86_INS_IN), "hook IN");
    must(uc_hook_add(engine_.get(), &hook, UC_HOOK_INSN, reinterpret_cast<void *>(out), this, 1, 0, UC_X86_INS_OUT), "hook OUT");
  }

  // The first instruction from `entry` that reaches the physical address
  // space or a port, one instruction at a time; 0 when none does.
  std::uint64_t accessFrom(std::uint64_t entry) {
    for (const int r : kRegisters) uc_reg_write(engine_.get(), r, &kRegisterValue);
    const std::uint64_t rsp = stackTop_ - 64;
    uc_reg_write(engine_.get(), UC_X86_REG_RSP, &rsp);
    std::uint64_t rip = entry;
    for (int step = 0; step < kMostSteps; step++) {
      reached_ = false;
      const uc_err err = uc_emu_start(engine_.get(), rip, 0, 0, 1);
      if (reached_) return rip;
      if (err != UC_ERR_OK) return 0;
      uc_reg_read(engine_.get(), UC_X86_REG_RIP, &rip);
    }
    return 0;
  }

 private:
  static constexpr std::uint64_t kStackSize = 0x1000;
  static Stepper &of(void *user) { return *static_cast<Stepper *>(user); }
  static std::uint64_t read(uc_engine *, std::uint64_t, unsigned, void *user) {
    of(user).reached_ = true;
    return 0;
  }
  static void write(uc_engine *, std::uint64_t, unsigned, std::uint64_t, void *user) { of(user).reached_ = true; }
  static std::uint32_t in(uc_engine *, std::uint32_t, int, void *user) {
    of(user).reached_ = true;
    return 0;
  }
  static void out(uc_engine *, std::uint32_t, int, std::uint32_t, void *user) { of(user).reached_ = true; }

  struct Closer {
    void operator()(uc_engine *uc) const { uc_close(uc); }
  };
  std::unique_ptr<uc_engine, Closer> engine_;
  std::uint64_t stackTop_ = 0;
  bool reached_ = false;
};

}  // namespace

std::vector<PrimitiveSite> primitiveSites(const PeImage &image, const LinkMap &symbols) {
  Stepper stepper(image);
  std::vector<PrimitiveSite> sites;
  for (const char *name : kPrimitives)
    for (const auto &[begin, end] : symbols.extentsOf(name)) {
      const std::uint64_t entry = image.address() + begin;
      const bool inImage = image.contains(image.address() + end - 1);
      sites.push_back({entry, image.address() + end, inImage ? stepper.accessFrom(entry) : 0});
    }
  std::sort(sites.begin(), sites.end(), [](const auto &a, const auto &b) { return a.begin < b.begin; });
  return sites;
}

}  // namespace model
