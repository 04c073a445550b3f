/*
 * Runs functions of the image in the emulator and carries what they do outside their own memory to
 * the host. The central loop restarts the emulator after each stop: a fetch from unmapped memory
 * is the final return, an allowed host call to make natively, or a fault. Between stops, callbacks
 * pass port and physical-memory accesses to the host primitives. The block callback keeps
 * primitiveRip_ current, and the access callbacks, the record sites and the fault messages rely on
 * it. A callback that stops the run leaves its reason in pendingFault_, which becomes a GuestFault
 * once the emulator has returned.
 */
#include "model/image_runner/guest_cpu.h"

#include <sys/mman.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "soc/hardware_access.h"

namespace model {

namespace {

// A host service as the image calls it. Under MS x64 the caller removes the
// arguments, so passing more than a service takes is harmless.
using HostService = std::uint64_t(__attribute__((ms_abi)) *)(std::uint64_t, std::uint64_t, std::uint64_t,
                                                              std::uint64_t, std::uint64_t, std::uint64_t,
                                                              std::uint64_t, std::uint64_t, std::uint64_t,
                                                              std::uint64_t);
// Together with the four registers this fills the ten parameters of HostService. The last one,
// a[9], is read at RSP + 0x28 + 5 * 8 = RSP + 0x50.
constexpr unsigned kStackArguments = 6;  // beyond the four in registers
constexpr std::uint64_t kFirstStackArgument = 0x28;  // return address and 32 bytes of shadow space

void check(uc_err err, const char *what) {
  if (err != UC_ERR_OK) throw GuestFault(fmt::format("CPU emulation: {}: {}", what, uc_strerror(err)));
}

const char *accessName(uc_mem_type type) {
  switch (type) {
    case UC_MEM_READ_UNMAPPED: return "read of unmapped memory";
    case UC_MEM_WRITE_UNMAPPED: return "write to unmapped memory";
    case UC_MEM_FETCH_UNMAPPED: return "instruction fetch from unmapped memory";
    case UC_MEM_WRITE_PROT: return "write to read-only memory";
    case UC_MEM_READ_PROT: return "read of unreadable memory";
    case UC_MEM_FETCH_PROT: return "instruction fetch from non-executable memory";
    default: return "invalid memory access";
  }
}

}  // namespace

// The emulator's callbacks, with access to the CPU they belong to.
struct GuestHooks {
  // The user pointer is the GuestCpu given when the hook was added. The backedRead and backedWrite
  // callbacks get a host address there instead and must not use this.
  static GuestCpu &cpu(void *user) { return *static_cast<GuestCpu *>(user); }

  static std::uint64_t mmioRead(uc_engine *, std::uint64_t offset, unsigned size, void *user) {
    GuestCpu &c = cpu(user);
    const UINTN address = GuestCpu::kPhysicalBase + offset;
    // Zero means the block now running does not lead to a primitive's access, so this is a stray
    // pointer of the image. The 0 returned merely feeds the load until the stop takes effect.
    if (c.primitiveRip_ == 0) {
      c.stopWith(fmt::format("a wild {}-byte read at {:#x}: no hardware primitive made it", size, address));
      return 0;
    }
    // The host primitive may append to the trace. The count taken beforehand lets noteRecords tie
    // the new records, from this index on, to the guest code behind them.
    const std::size_t before = c.trace_.records().size();
    std::uint64_t value = 0;
    switch (size) {
      case 1: value = ReadMmio8(address); break;
      case 2: value = ReadMmio16(address); break;
      case 4: value = ReadMmio32(address); break;
      default:
        c.stopWith(fmt::format("a {}-bit MMIO read at {:#x}, which no hardware primitive makes", 8 * size, address));
        return 0;
    }
    c.noteRecords(before);
    c.progressed();
    return value;
  }

  static void mmioWrite(uc_engine *, std::uint64_t offset, unsigned size, std::uint64_t value, void *user) {
    GuestCpu &c = cpu(user);
    const UINTN address = GuestCpu::kPhysicalBase + offset;
    if (c.primitiveRip_ == 0) {
      c.stopWith(fmt::format("a wild {}-byte write of {:#x} at {:#x}: no hardware primitive made it", size, value, address));
      return;
    }
    // Reads may be 1, 2 or 4 bytes wide, but the one write primitive is WriteMmio32, so other
    // widths stop the run before they reach the platform.
    if (size != 4) {
      c.stopWith(fmt::format("a {}-bit MMIO write of {:#x} at {:#x}, which no hardware primitive makes", 8 * size,
                             value, address));
      return;
    }
    const std::size_t before = c.trace_.records().size();
    WriteMmio32(address, static_cast<UINT32>(value));
    c.noteRecords(before);
    c.progressed();
  }

  static std::uint32_t portIn(uc_engine *, std::uint32_t port, int size, void *user) {
    GuestCpu &c = cpu(user);
    if (c.primitiveRip_ == 0) {
      c.stopWith(fmt::format("a {}-bit IN from port {:#x} outside the hardware primitives", 8 * size, port));
      return 0;
    }
    // The size comes in bytes. Port input has just a 32-bit primitive and port output, below, just
    // an 8-bit one.
    if (size != 4) {
      c.stopWith(fmt::format("a {}-bit IN from port {:#x}, which no hardware primitive makes", 8 * size, port));
      return 0;
    }
    const std::size_t before = c.trace_.records().size();
    const std::uint32_t value = ReadPort32(static_cast<UINT16>(port));
    c.noteRecords(before);
    c.progressed();
    return value;
  }

  static void portOut(uc_engine *, std::uint32_t port, int size, std::uint32_t value, void *user) {
    GuestCpu &c = cpu(user);
    if (c.primitiveRip_ == 0) {
      c.stopWith(fmt::format("a {}-bit OUT of {:#x} to port {:#x} outside the hardware primitives", 8 * size, value, port));
      return;
    }
    if (size != 1) {
      c.stopWith(
          fmt::format("a {}-bit OUT of {:#x} to port {:#x}, which no hardware primitive makes", 8 * size, value, port));
      return;
    }
    const std::size_t before = c.trace_.records().size();
    WritePort8(static_cast<UINT16>(port), static_cast<UINT8>(value));
    c.noteRecords(before);
    c.progressed();
  }

  // Runs at each translated block of the image's code: the block that
  // follows a primitive's RET lies outside it, and ends the primitive.
  static void block(uc_engine *, std::uint64_t address, std::uint32_t size, void *user) {
    GuestCpu &c = cpu(user);
    // Worked out afresh at each block entry, so that it falls back to 0 as soon as control leaves
    // the primitive.
    c.primitiveRip_ = c.primitiveAccessFrom(address);
    if (c.coverage_) {
      // A block start can turn up again with another length; a new entry begins at 0 and the
      // longest length seen is kept.
      auto &length = (*c.coverage_)[address];
      length = std::max(length, size);
    }
    // The count is raised before the test: 1,000,000 blocks in a row pass and the next one stops
    // the run, unless progressed() has reset the count in between.
    if (++c.blocksSinceProgress_ > GuestCpu::kBlockBudget)
      c.stopWith(fmt::format("{} ran {} basic blocks without a hardware access or firmware call (a loop that waits on nothing)",
                             c.operation_, GuestCpu::kBlockBudget));
  }

  // Writable guest memory is mapped as I/O memory over its host bytes (see
  // mapRegion). The emulator hands each access over within the block, split
  // at its end, 1, 2, 4 or 8 bytes wide.
  static std::uint64_t backedRead(uc_engine *, std::uint64_t offset, unsigned size, void *host) {
    // The offset is relative to the start of the mapped region, whose host address came along as
    // the user pointer.
    const std::uint8_t *at = static_cast<const std::uint8_t *>(host) + offset;
    switch (size) {
      case 1: return *at;
      case 2: return load<std::uint16_t>(at);
      case 4: return load<std::uint32_t>(at);
      default: return load<std::uint64_t>(at);
    }
  }
  static void backedWrite(uc_engine *, std::uint64_t offset, unsigned size, std::uint64_t value, void *host) {
    std::uint8_t *at = static_cast<std::uint8_t *>(host) + offset;
    switch (size) {
      case 1: *at = static_cast<std::uint8_t>(value); break;
      case 2: store(at, static_cast<std::uint16_t>(value)); break;
      case 4: store(at, static_cast<std::uint32_t>(value)); break;
      default: store(at, value); break;
    }
  }
  template <typename T>
  static T load(const std::uint8_t *at) {
    // Copied with memcpy because the guest may access unaligned addresses, where dereferencing a
    // cast pointer would be undefined behaviour.
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
  }
  template <typename T>
  static void store(std::uint8_t *at, T value) {
    std::memcpy(at, &value, sizeof value);
  }

  static bool invalidMemory(uc_engine *, uc_mem_type type, std::uint64_t address, int size, std::int64_t value,
                            void *user) {
    // The error code of uc_emu_start carries neither address nor size, so the text is built here
    // for call() to report. Returning false leaves the access unhandled, which ends the run with
    // that error. Fetches of the return page and of allowed host functions pass through here too;
    // their text is dropped when the loop starts over or call() returns.
    const bool write = type == UC_MEM_WRITE_UNMAPPED || type == UC_MEM_WRITE_PROT;
    cpu(user).lastBadAccess_ = write ? fmt::format("a {}-byte {} at {:#x} (value {:#x})", size, accessName(type), address,
                                                   static_cast<std::uint64_t>(value))
                                     : fmt::format("a {}-byte {} at {:#x}", size, accessName(type), address);
    return false;
  }

  static void interrupt(uc_engine *, std::uint32_t vector, void *user) {
    static const char *const names[] = {"#DE divide error", "#DB debug", "NMI", "#BP breakpoint", "#OF overflow",
                                        "#BR bound range", "#UD invalid opcode", "#NM no FPU", "#DF double fault", "",
                                        "#TS invalid TSS", "#NP segment not present", "#SS stack fault",
                                        "#GP general protection", "#PF page fault"};
    // Vector 13 gives "CPU exception 13 (#GP general protection)"; a vector past the table, such
    // as 32, is called plain "interrupt".
    const char *name = vector < std::size(names) && names[vector][0] ? names[vector] : "interrupt";
    cpu(user).stopWith(fmt::format("CPU exception {} ({})", vector, name));
  }
};

void GuestCpu::EngineCloser::operator()(uc_struct *uc) const { uc_close(uc); }
// munmap needs the length, so the deleter carries the size of its block.
void GuestCpu::BlockUnmapper::operator()(std::uint8_t *block) const { ::munmap(block, size); }

GuestCpu::GuestBlock GuestCpu::guestBlock(std::size_t size) {
  // Anonymous mappings are page-aligned and zero-filled. The alignment matters because blocks are
  // mapped in the guest at their host address, and the emulator maps whole pages.
  void *block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw GuestFault("cannot reserve guest memory");
  return GuestBlock(static_cast<std::uint8_t *>(block), BlockUnmapper{size});
}

GuestCpu::GuestCpu(PeImage &image, const LinkMap &symbols, const Trace &trace)
    : image_(image), symbols_(symbols), trace_(trace), stack_(guestBlock(kStackSize)),
      scratch_(guestBlock(kScratchSize)),
      returnPage_(guestBlock(PeImage::kPageSize)) {
  uc_engine *uc = nullptr;
  check(uc_open(UC_ARCH_X86, UC_MODE_64, &uc), "open");
  // Owned from here on, so the engine is closed if a later step of the constructor throws.
  uc_.reset(uc);
  mapRegion(image.address(), image.headersSize(), UC_PROT_READ, image.base(), "the image's headers");
  uc_hook hook;
  for (const auto &s : image.sections()) {
    const std::uint32_t perms = UC_PROT_READ | (s.writable ? UC_PROT_WRITE : 0) | (s.executable ? UC_PROT_EXEC : 0);
    mapRegion(image.address() + s.rva, s.size, perms, image.base() + s.rva, fmt::format("the image's {}", s.name));
    // The end of a hook range is inclusive, hence the - 1: a section at RVA 0x1000 of 0x2000 bytes
    // is hooked up to RVA 0x2fff. Blocks outside executable sections do not reach the callback.
    if (s.executable)
      check(uc_hook_add(uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void *>(GuestHooks::block), this,
                        image.address() + s.rva, image.address() + s.rva + s.size - 1),
            "hook the image's code");
  }
  mapHostBlock(stack_.get(), kStackSize, "the stack");
  mapHostBlock(scratch_.get(), kScratchSize, "the scratch area");
  check(uc_mmio_map(uc, kPhysicalBase, kPhysicalEnd - kPhysicalBase, GuestHooks::mmioRead, this,
                    GuestHooks::mmioWrite, this),
        "map the physical address space");
  primitives_ = primitiveSites(image, symbols);
  // The sites are sorted by address, so the first has the lowest begin; the highest end is
  // searched for. With no sites both bounds stay 0, and primitiveAccessFrom then turns down any
  // address.
  if (!primitives_.empty()) {
    primitivesBegin_ = primitives_.front().begin;
    for (const auto &p : primitives_) primitivesEnd_ = std::max(primitivesEnd_, p.end);
  }
  // A hook range whose begin (1) lies above its end (0) means the whole address space. The same
  // holds for the three hooks below.
  check(uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void *>(GuestHooks::portIn), this, 1, 0, UC_X86_INS_IN),
        "hook IN");
  check(uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void *>(GuestHooks::portOut), this, 1, 0, UC_X86_INS_OUT),
        "hook OUT");
  check(uc_hook_add(uc, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void *>(GuestHooks::invalidMemory), this, 1, 0),
        "hook invalid memory");
  check(uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void *>(GuestHooks::interrupt), this, 1, 0),
        "hook interrupts");
}

void GuestCpu::mapRegion(std::uint64_t address, std::uint64_t size, std::uint32_t perms, std::uint8_t *host,
                              std::string name) {
  // Unicorn 2.0.1 keeps no dirty state for RAM: every store to writable RAM
  // takes the slow path that looks for translated code to invalidate,
  // allocating as it goes, and the driver stores to its stack some four
  // times per hardware access. Writable memory that holds no code is mapped
  // as I/O memory over the same host bytes instead: a load or store there is
  // one callback, and a long run of the image takes half the time. Its
  // contents, permissions and faults are those of RAM (an instruction fetch
  // from it is UC_MEM_FETCH_PROT).
  if ((perms & UC_PROT_WRITE) != 0 && (perms & UC_PROT_EXEC) == 0)
    check(uc_mmio_map(uc_.get(), address, size, GuestHooks::backedRead, host, GuestHooks::backedWrite, host),
          fmt::format("map {}", name).c_str());
  else
    check(uc_mem_map_ptr(uc_.get(), address, size, perms, host), fmt::format("map {}", name).c_str());
  // The region is also noted in memory_, which stackTop() and the checks of service arguments
  // consult before host code touches a guest address. The name is moved last because the error
  // texts above still need it.
  memory_.add({address, size, (perms & UC_PROT_WRITE) != 0, (perms & UC_PROT_EXEC) != 0, std::move(name)});
}

void GuestCpu::mapHostBlock(std::uint8_t *base, std::size_t size, std::string name) {
  mapRegion(reinterpret_cast<std::uint64_t>(base), size, UC_PROT_READ | UC_PROT_WRITE, base, std::move(name));
}

void GuestCpu::progressed() {
  blocksSinceProgress_ = 0;
  if (!watch_) return;
  // Reached from the access callbacks and from hostCall. In the callbacks the stop takes effect
  // when the emulator returns; hostCall has to look at pendingFault_ itself.
  if (auto stop = watch_()) stopWith(std::move(*stop));
}

std::uint64_t GuestCpu::reg(int id) const {
  std::uint64_t value = 0;
  uc_reg_read(uc_.get(), id, &value);
  return value;
}

void GuestCpu::setReg(int id, std::uint64_t value) { uc_reg_write(uc_.get(), id, &value); }

void GuestCpu::stopWith(std::string fault) {
  // The first fault is kept. Code may run on after the stop request and raise another one, which
  // would hide the cause.
  if (!pendingFault_) {
    pendingFault_ = std::move(fault);
    faultRip_ = primitiveRip_;
    faultCaller_ = primitiveRip_ != 0 ? stackTop() : 0;
  }
  uc_emu_stop(uc_.get());
}

std::uint64_t GuestCpu::stackTop() const {
  const std::uint64_t rsp = reg(UC_X86_REG_RSP);
  std::uint64_t top = 0;
  // RSP is whatever the guest made it and is used here as a host pointer, so it is checked against
  // guest memory first.
  if (!memory_.problemWith(rsp, sizeof top, GuestUse::Read)) std::memcpy(&top, reinterpret_cast<const void *>(rsp), sizeof top);
  return top;
}

void GuestCpu::noteRecords(std::size_t before) {
  const std::size_t after = trace_.records().size();
  if (after == before) return;  // the trace kept none (platsim streams them)
  // Records that the image did not cause leave gaps, which resize fills with RIP 0. With 4 sites
  // noted, before = 7 and after = 9, entries 4 to 6 stay unattributed and 7 and 8 get this site.
  if (siteOfRecord_.size() < after) siteOfRecord_.resize(after);
  const GuestSite site{primitiveRip_ != 0 ? primitiveRip_ : reg(UC_X86_REG_RIP), stackTop()};
  for (std::size_t i = before; i < after; i++) siteOfRecord_[i] = site;
}

std::optional<std::uint64_t> GuestCpu::ripOf(std::size_t record) const {
  if (record >= siteOfRecord_.size() || siteOfRecord_[record].rip == 0) return std::nullopt;
  return siteOfRecord_[record].rip;
}

bool GuestCpu::inPrimitive(std::uint64_t rip) const {
  // This tests the whole function, while primitiveAccessFrom accepts just the addresses from which
  // the access is still ahead.
  return std::any_of(primitives_.begin(), primitives_.end(),
                     [rip](const PrimitiveSite &p) { return rip >= p.begin && rip < p.end; });
}

std::uint64_t GuestCpu::primitiveAccessFrom(std::uint64_t address) const {
  // The block callback asks this at each block, so the common case, code away from the primitives,
  // is settled without walking the list.
  if (address < primitivesBegin_ || address >= primitivesEnd_) return 0;
  for (const auto &p : primitives_)
    if (p.reaches(address)) return p.access;
  return 0;
}

std::string GuestCpu::describeRecord(std::size_t record) const {
  const auto rip = ripOf(record);
  if (!rip) return "no guest RIP";
  std::string out = describe(*rip);
  if (inPrimitive(*rip)) out += ", called from " + describe(siteOfRecord_[record].stackTop);
  return out;
}

std::string GuestCpu::describe(std::uint64_t rip) const {
  if (!image_.contains(rip)) return fmt::format("{:#x} (outside the image)", rip);
  // The link map is asked by offset from the image base: with the image at 0x7f0000000000, RIP
  // 0x7f0000001234 becomes 0x1234. The check above keeps the subtraction from wrapping.
  return fmt::format("{:#x}: {}", rip, symbols_.describe(static_cast<std::uint32_t>(rip - image_.address())));
}

void GuestCpu::fail(const std::string &what) const {
  // Inside a primitive the exact instruction is known, and so is its caller:
  // as a hook saw them when it stopped the run, or as the emulator stopped.
  const bool stoppedByHook = pendingFault_.has_value();
  // After a stop by a callback its snapshot counts, since primitiveRip_ may have changed by then.
  // If the snapshot is 0, the stop was outside a primitive and the RIP register is reported below.
  if (const std::uint64_t rip = stoppedByHook ? faultRip_ : primitiveRip_; rip != 0)
    throw GuestFault(fmt::format("image run stopped: {}\n  guest RIP {}, called from {}", what, describe(rip),
                                 describe(stoppedByHook ? faultCaller_ : stackTop())));
  throw GuestFault(fmt::format("image run stopped: {}\n  guest RIP {}", what, describe(reg(UC_X86_REG_RIP))));
}

// The guest called a host function: its arguments are in RCX, RDX, R8, R9
// and above the return address and the shadow space.
void GuestCpu::hostCall(std::uint64_t target, const ServiceContract &contract) {
  const std::uint64_t rsp = reg(UC_X86_REG_RSP);
  std::uint64_t returnAddress = 0;
  std::uint64_t a[4 + kStackArguments] = {reg(UC_X86_REG_RCX), reg(UC_X86_REG_RDX), reg(UC_X86_REG_R8),
                                          reg(UC_X86_REG_R9)};
  // All six stack slots are read, even for a service with fewer parameters. Reading through the
  // emulator turns a bad RSP into an error code rather than a crash of the host.
  if (uc_mem_read(uc_.get(), rsp, &returnAddress, sizeof returnAddress) != UC_ERR_OK ||
      uc_mem_read(uc_.get(), rsp + kFirstStackArgument, a + 4, kStackArguments * 8) != UC_ERR_OK)
    fail(fmt::format("a call of {} with its stack at {:#x}, outside guest memory", contract.name, rsp));
  try {
    // This must precede the native call: guest addresses are host addresses, so the service would
    // use a bad pointer directly in this process.
    contract.check(ServiceArguments(memory_, contract.name, a));
  } catch (const BadServiceArgument &bad) {
    // RIP still holds the host function here, so the message names the return address, which lies
    // in the calling code.
    throw GuestFault(fmt::format("image run stopped: {}\n  called from guest RIP {}", bad.what(), describe(returnAddress)));
  }
  const std::size_t before = trace_.records().size();
  const auto service = reinterpret_cast<HostService>(target);
  const std::uint64_t result = service(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
  // RIP is set before noteRecords, which attributes the service's records to it as no primitive is
  // running. RSP is popped afterwards, because noteRecords also saves the return address still on
  // top of the stack. Together these steps act as the service's RET.
  setReg(UC_X86_REG_RIP, returnAddress);
  noteRecords(before);
  setReg(UC_X86_REG_RAX, result);
  setReg(UC_X86_REG_RSP, rsp + 8);
  progressed();
  // The emulator is not running now, so a stop asked for by the watch has to be raised here,
  // before the loop would start the guest again.
  if (pendingFault_) fail(*pendingFault_);
}

std::uint64_t GuestCpu::call(std::uint64_t function, std::span<const std::uint64_t> arguments,
                             const std::string &operation, Watch watch) {
  static constexpr int kArgumentRegisters[] = {UC_X86_REG_RCX, UC_X86_REG_RDX, UC_X86_REG_R8, UC_X86_REG_R9};
  if (arguments.size() > std::size(kArgumentRegisters)) throw GuestFault("a guest call takes at most four arguments");
  // At the callee's first instruction RSP is 8 below a 16-byte boundary and
  // holds the return address, with the caller's shadow space above it.
  const std::uint64_t top = reinterpret_cast<std::uint64_t>(stack_.get()) + kStackSize - 0x100;
  // For a stack block at B, top is B + 0xff00 and entryRsp B + 0xfef8. The 0x100 bytes above top
  // hold the shadow space and leave room for hostCall's stack slots: a host function jumped to
  // with RSP at entryRsp has them read up to top + 0x50.
  const std::uint64_t entryRsp = top - 8;
  const auto sentinel = reinterpret_cast<std::uint64_t>(returnPage_.get());
  check(uc_mem_write(uc_.get(), entryRsp, &sentinel, sizeof sentinel), "push the return address");
  setReg(UC_X86_REG_RSP, entryRsp);
  for (std::size_t i = 0; i < arguments.size(); i++) setReg(kArgumentRegisters[i], arguments[i]);
  primitiveRip_ = 0;  // a run that stopped inside a primitive left it set
  operation_ = operation;
  watch_ = std::move(watch);
  blocksSinceProgress_ = 0;
  // Cleared together with the site below, so that the CPU can be used again after a call that
  // ended in a GuestFault.
  pendingFault_.reset();
  faultRip_ = faultCaller_ = 0;
  std::uint64_t rip = function;
  for (;;) {
    lastBadAccess_.clear();
    // The last two zeros set no time and no instruction limit; endless loops are left to the block
    // budget and the watch.
    const uc_err err = uc_emu_start(uc_.get(), rip, 0, 0, 0);
    // Tested before err, because a stop requested by a callback comes back as UC_ERR_OK and would
    // otherwise be taken for a halt.
    if (pendingFault_) fail(*pendingFault_);
    rip = reg(UC_X86_REG_RIP);
    if (err == UC_ERR_FETCH_UNMAPPED) {
      // The final RET pops 8 bytes, so RSP must be entryRsp + 8. Reaching the return page with
      // another RSP is not accepted as a return and ends in the fault below.
      if (rip == sentinel && reg(UC_X86_REG_RSP) == entryRsp + 8) return reg(UC_X86_REG_RAX);
      if (const auto allowed = allowedCalls_.find(rip); allowed != allowedCalls_.end()) {
        primitiveRip_ = 0;  // a call leaves the code that made it
        hostCall(rip, allowed->second);
        // hostCall has moved RIP to the return address, where the guest goes on.
        rip = reg(UC_X86_REG_RIP);
        continue;
      }
      std::uint64_t returnAddress = 0;
      // RIP is already the target of the call, so the caller is found through the return address
      // that the CALL pushed.
      uc_mem_read(uc_.get(), reg(UC_X86_REG_RSP), &returnAddress, sizeof returnAddress);
      throw GuestFault(fmt::format(
          "image run stopped: a call to {:#x}, which is no firmware service or protocol method handed to the image\n"
          "  called from guest RIP {}",
          rip, describe(returnAddress)));
    }
    if (err == UC_ERR_OK) fail("the guest stopped without returning (HLT?)");
    if (err == UC_ERR_INSN_INVALID) fail("an invalid instruction: CPU exception 6 (#UD invalid opcode)");
    // The text saved by invalidMemory names the access and its address, so it is preferred to the
    // emulator's general error string.
    fail(lastBadAccess_.empty() ? std::string(uc_strerror(err)) : lastBadAccess_);
  }
}

}  // namespace model
