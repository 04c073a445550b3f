// The image's processor: an x86-64 CPU in long mode under emulation
// (Unicorn 2), over guest memory in which a guest address is the host address
// of the same byte. Mapped are the image, a stack, a scratch area for
// out-parameters and whatever host blocks the caller adds (the firmware
// arena); nothing else of the host. Writable blocks without code are
// mapped as I/O memory over their host bytes, which the emulator writes
// faster than its RAM.
//
// What the image does beyond its own memory is routed:
// - Below 4 GiB the guest has nothing but the platform's physical address
//   space: the image, its stack and the arena lie high in the host's address
//   space. An access there made by one of the image's hardware primitives
//   (ReadMmio8 .. WriteMmio32), and every in/out instruction, goes through
//   the host build's realisation of the same primitive, so the same address
//   map, costs and trace take it; an access there from any other code is a
//   wild access. Page 0 is platform address space like any other, as it is
//   for the host build: a NULL dereference outside the primitives is a wild
//   access;
// - a call to a host function the caller allowed (a firmware service or
//   protocol method) is made natively with the MS x64 arguments, once each
//   pointer among them has been checked against guest memory for the whole
//   length the service uses; its result is put in RAX and the return emulated.
// Anything else (an access outside every mapping, an access no primitive
// performs, a CPU exception, a call to a host address not allowed, a pointer
// argument a service must not be given) stops the run with a GuestFault
// naming the guest RIP, its symbol and the access. So does a call that runs
// past its watch (a virtual-time deadline) or through kBlockBudget basic
// blocks without a hardware access or firmware call: a loop that waits on
// nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/core/trace.h"
#include "model/image_runner/guest_memory.h"
#include "model/image_runner/link_map.h"
#include "model/image_runner/pe_image.h"
#include "model/image_runner/primitive_sites.h"
#include "model/image_runner/service_contracts.h"

struct uc_struct;

namespace model {

class GuestFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class GuestCpu {
 public:
  // The physical address space the guest reaches through MMIO.
  static constexpr std::uint64_t kPhysicalBase = 0;
  static constexpr std::uint64_t kPhysicalEnd = 0x100000000;

  // `trace` is the platform's: each record the image causes is noted with
  // the guest RIP that caused it.
  GuestCpu(PeImage &image, const LinkMap &symbols, const Trace &trace);
  GuestCpu(const GuestCpu &) = delete;
  GuestCpu &operator=(const GuestCpu &) = delete;

  // The most basic blocks a call runs between two hardware accesses or
  // firmware calls. The driver's longest stretch without either (copying a
  // table, walking the HOB list) is a few thousand blocks; every wait of the
  // driver polls the hardware.
  static constexpr std::uint64_t kBlockBudget = 1'000'000;

  // Maps a page-aligned host block at its own address, read-write.
  void mapHostBlock(std::uint8_t *base, std::size_t size, std::string name);
  // Lets the guest call `hostFunction`, checking its arguments first.
  void allowCall(std::uint64_t hostFunction, ServiceContract contract) {
    allowedCalls_[hostFunction] = std::move(contract);
  }
  // Asked after every hardware access and firmware call of the guest: a
  // text when the call in progress must stop (the reason), else nothing.
  using Watch = std::function<std::optional<std::string>()>;

  // Calls the guest function with up to four integer arguments under the
  // MS x64 convention and runs until it returns; the result is RAX.
  // `operation` names the call in a stop message.
  std::uint64_t call(std::uint64_t function, std::span<const std::uint64_t> arguments,
                     const std::string &operation = "the guest call", Watch watch = {});

  [[nodiscard]] const GuestMemory &memory() const { return memory_; }

  // Records from now on which code the guest runs: each translated block
  // executed, by its start, with its length in bytes.
  void recordCoverage() { coverage_.emplace(); }
  [[nodiscard]] const std::map<std::uint64_t, std::uint32_t> &blocksRun() const { return *coverage_; }

  // Guest memory for the arguments a call passes by address; reused by
  // every call.
  [[nodiscard]] std::span<std::uint8_t> scratch() const { return {scratch_.get(), kScratchSize}; }

  // The guest RIP behind a trace record the image caused.
  [[nodiscard]] std::optional<std::uint64_t> ripOf(std::size_t record) const;
  // That RIP described; inside a hardware primitive (a leaf function, whose
  // return address is on top of the stack) with its caller too.
  [[nodiscard]] std::string describeRecord(std::size_t record) const;
  // "0x...: Name+0x1c (object.cpp.obj)" for an address in the image.
  [[nodiscard]] std::string describe(std::uint64_t rip) const;

 private:
  static constexpr std::size_t kStackSize = 64 * 1024;
  static constexpr std::size_t kScratchSize = 64 * 1024;

  friend struct GuestHooks;
  [[nodiscard]] std::uint64_t reg(int id) const;
  void setReg(int id, std::uint64_t value);
  void hostCall(std::uint64_t target, const ServiceContract &contract);
  void stopWith(std::string fault);
  void noteRecords(std::size_t before);
  // The 8 bytes at RSP (the return address, at a primitive's access), read
  // where the guest's memory lies in the host; 0 where no guest memory is.
  [[nodiscard]] std::uint64_t stackTop() const;
  void progressed();  // a hardware access or firmware call: the block budget starts over; the watch is asked
  void mapRegion(std::uint64_t address, std::uint64_t size, std::uint32_t perms, std::uint8_t *host,
                      std::string name);
  [[nodiscard]] bool inPrimitive(std::uint64_t rip) const;
  // The access instruction a block entered at `address` runs into, 0 when
  // it lies in no primitive before its access.
  [[nodiscard]] std::uint64_t primitiveAccessFrom(std::uint64_t address) const;
  [[noreturn]] void fail(const std::string &what) const;

  struct EngineCloser {
    void operator()(uc_struct *uc) const;
  };
  struct BlockUnmapper {
    std::size_t size;
    void operator()(std::uint8_t *block) const;
  };
  using GuestBlock = std::unique_ptr<std::uint8_t, BlockUnmapper>;
  static GuestBlock guestBlock(std::size_t size);

  PeImage &image_;
  const LinkMap &symbols_;
  const Trace &trace_;
  GuestBlock stack_;
  GuestBlock scratch_;
  // A host page the guest never maps: its address is the return address of
  // the outermost frame, so that return stops emulation.
  GuestBlock returnPage_;
  std::unique_ptr<uc_struct, EngineCloser> uc_;  // closed before the blocks it maps go
  GuestMemory memory_;
  std::map<std::uint64_t, ServiceContract> allowedCalls_;
  std::string operation_;
  Watch watch_;
  std::uint64_t blocksSinceProgress_ = 0;
  std::optional<std::map<std::uint64_t, std::uint32_t>> coverage_;
  std::vector<PrimitiveSite> primitives_;  // by address
  std::uint64_t primitivesBegin_ = 0;      // [begin, end) of them all: most blocks lie outside
  std::uint64_t primitivesEnd_ = 0;
  // The access instruction of the primitive whose code is running, 0
  // outside them. The emulator brings RIP up to date only at block
  // boundaries; a primitive's code runs straight from its entry into its
  // access, so the block hook, seeing where a block starts, knows the
  // access's exact RIP.
  std::uint64_t primitiveRip_ = 0;
  std::optional<std::string> pendingFault_;  // set by a hook that stopped the run
  // Where it stopped, taken at once: the emulator may run on to the end of
  // the block, and a primitive's RET pops its return address.
  std::uint64_t faultRip_ = 0;
  std::uint64_t faultCaller_ = 0;
  std::string lastBadAccess_;                // what the last invalid-memory hook saw
  struct GuestSite {
    std::uint64_t rip = 0;  // 0: not caused by the image
    std::uint64_t stackTop = 0;
  };
  std::vector<GuestSite> siteOfRecord_;
};

}  // namespace model
