// What the CPU emulation (Unicorn) costs per operation on this machine,
// with no hook but the one the operation needs: a port read through the IN
// hook, an MMIO read and write through an I/O mapping, and a load and store
// to RAM and to I/O memory over host bytes (the image runner's writable
// memory). Each is a loop of one operation; the figure is its time beyond
// the same loop without it. The floor of a run of the shipped image is these
// figures times the operations its code makes per hardware access.
#include <sys/mman.h>
#include <unicorn/unicorn.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <fmt/format.h>

namespace {

constexpr std::uint64_t kCode = 0x7f0000000000;
constexpr std::uint64_t kData = 0x7f0000100000;
constexpr std::uint64_t kDevice = 0xFED00000;
constexpr std::size_t kBlock = 0x10000;
constexpr std::uint64_t kIterations = 2'000'000;

enum class DataMemory { Ram, Io };

struct Operation {
  const char *name;
  std::vector<std::uint8_t> body;  // RBX points at the device, RSP into the data block, DX holds a port
  DataMemory data = DataMemory::Ram;
};

std::uint32_t portIn(uc_engine *, std::uint32_t, int, void *) { return 1; }
std::uint64_t deviceRead(uc_engine *, std::uint64_t, unsigned, void *) { return 1; }
void deviceWrite(uc_engine *, std::uint64_t, unsigned, std::uint64_t, void *) {}
std::uint64_t backedRead(uc_engine *, std::uint64_t offset, unsigned size, void *host) {
  std::uint64_t value = 0;
  std::memcpy(&value, static_cast<std::uint8_t *>(host) + offset, size);
  return value;
}
void backedWrite(uc_engine *, std::uint64_t offset, unsigned size, std::uint64_t value, void *host) {
  std::memcpy(static_cast<std::uint8_t *>(host) + offset, &value, size);
}

struct Engine {
  uc_engine *uc = nullptr;
  Engine() { uc_open(UC_ARCH_X86, UC_MODE_64, &uc); }
  ~Engine() { uc_close(uc); }
  Engine(const Engine &) = delete;
  Engine &operator=(const Engine &) = delete;
};

struct HostBlock {
  void *bytes = ::mmap(nullptr, kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ~HostBlock() { ::munmap(bytes, kBlock); }
};

// mov rcx, kIterations; loop: body; dec rcx; jnz loop; hlt
std::vector<std::uint8_t> loopOf(const std::vector<std::uint8_t> &body) {
  std::vector<std::uint8_t> code = {0x48, 0xB9};
  for (int i = 0; i < 8; i++) code.push_back(static_cast<std::uint8_t>(kIterations >> (8 * i)));
  const auto loop = static_cast<std::int32_t>(code.size());
  code.insert(code.end(), body.begin(), body.end());
  code.insert(code.end(), {0x48, 0xFF, 0xC9, 0x0F, 0x85});
  const std::int32_t back = loop - static_cast<std::int32_t>(code.size() + 4);
  for (int i = 0; i < 4; i++) code.push_back(static_cast<std::uint8_t>(back >> (8 * i)));
  code.push_back(0xF4);
  return code;
}

// Nanoseconds per iteration of the loop of `op`.
double nsPerIteration(const Operation &op) {
  Engine e;
  HostBlock code, data;
  const auto program = loopOf(op.body);
  std::memcpy(code.bytes, program.data(), program.size());
  uc_mem_map_ptr(e.uc, kCode, kBlock, UC_PROT_READ | UC_PROT_EXEC, code.bytes);
  if (op.data == DataMemory::Io)
    uc_mmio_map(e.uc, kData, kBlock, backedRead, data.bytes, backedWrite, data.bytes);
  else
    uc_mem_map_ptr(e.uc, kData, kBlock, UC_PROT_READ | UC_PROT_WRITE, data.bytes);
  uc_mmio_map(e.uc, kDevice, 0x1000, deviceRead, nullptr, deviceWrite, nullptr);
  uc_hook hook;
  uc_hook_add(e.uc, &hook, UC_HOOK_INSN, reinterpret_cast<void *>(portIn), nullptr, 1, 0, UC_X86_INS_IN);
  const std::uint64_t rsp = kData + kBlock / 2, rbx = kDevice, rdx = 0x408;
  uc_reg_write(e.uc, UC_X86_REG_RSP, &rsp);
  uc_reg_write(e.uc, UC_X86_REG_RBX, &rbx);
  uc_reg_write(e.uc, UC_X86_REG_RDX, &rdx);
  const auto begin = std::chrono::steady_clock::now();
  if (const uc_err err = uc_emu_start(e.uc, kCode, kCode + program.size(), 0, 0); err != UC_ERR_OK)
    fmt::print("{}: {}\n", op.name, uc_strerror(err));
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count() / kIterations;
}

// The fastest of five runs.
double best(const Operation &op) {
  double ns = 1e30;
  for (int run = 0; run < 5; run++) ns = std::min(ns, nsPerIteration(op));
  return ns;
}

}  // namespace

int main() {
  const std::vector<Operation> operations = {
      {"in eax, dx (IN hook)", {0xED}},
      {"mov eax, [rbx] (MMIO read)", {0x8B, 0x03}},
      {"mov [rbx], eax (MMIO write)", {0x89, 0x03}},
      {"mov rax, [rsp] (RAM load)", {0x48, 0x8B, 0x04, 0x24}},
      {"mov [rsp], rax (RAM store)", {0x48, 0x89, 0x04, 0x24}},
      {"mov rax, [rsp] (I/O memory load)", {0x48, 0x8B, 0x04, 0x24}, DataMemory::Io},
      {"mov [rsp], rax (I/O memory store)", {0x48, 0x89, 0x04, 0x24}, DataMemory::Io},
      {"call next; pop rax (RAM)", {0xE8, 0, 0, 0, 0, 0x58}},
      {"call next; pop rax (I/O memory)", {0xE8, 0, 0, 0, 0, 0x58}, DataMemory::Io},
  };
  const double empty = best({"empty loop", {}});
  fmt::print("Unicorn {}.{}.{}, {} iterations, the empty loop {:.1f} ns an iteration\n\n", UC_API_MAJOR, UC_API_MINOR, UC_API_PATCH,
             kIterations, empty);
  fmt::print("{:<36} {:>8}\n", "operation", "ns");
  for (const auto &op : operations) fmt::print("{:<36} {:>8.1f}\n", op.name, best(op) - empty);
  return 0;
}
