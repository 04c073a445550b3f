// The image's processor: an x86-64 CPU in long mode under emulation
// (Unicorn 2), over guest memory in which a guest address is the host address
// of the same byte. Mapped are the image, a stack, a scratch area for
// out-parameters and whatever host blocks the caller adds (the firmware
// arena); nothing else of the host.
//
// What the image does beyond its own memory is routed:
// - Below 4 GiB the guest has nothing but the platform's physical address
//   space: the image, its stack and the arena lie high in the host's address
//   space. An access there made by one of the image's hardware primitives
//   (ReadMmio8 .. WriteMmio32), and every in/out instruction, goes through
//   the host build's realisation of the same primitive, so the same address
//   map, costs and trace take it; an access there from any other code is a
//   wild access. Page 0 stays unmapped, so NULL dereferences fault as such;
// - a call to a host function the caller allowed (a firmware service or
//   protocol method) is made natively with the MS x64 arguments, its result
//   put in RAX and the return emulated.
// Anything else (an access outside every mapping, an access no primitive
// performs, a CPU exception, a call to a host address not allowed) stops the
// run with a GuestFault naming the guest RIP, its symbol and the access.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/core/trace.h"
#include "model/image_runner/link_map.h"
#include "model/image_runner/pe_image.h"

struct uc_struct;

namespace model {

class GuestFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class GuestCpu {
 public:
  // The physical address space the guest reaches through MMIO.
  static constexpr std::uint64_t kPhysicalBase = 0x1000;
  static constexpr std::uint64_t kPhysicalEnd = 0x100000000;

  // `trace` is the platform's: each record the image causes is noted with
  // the guest RIP that caused it.
  GuestCpu(PeImage &image, const LinkMap &symbols, const Trace &trace);
  GuestCpu(const GuestCpu &) = delete;
  GuestCpu &operator=(const GuestCpu &) = delete;

  // Maps a page-aligned host block at its own address.
  void mapHostBlock(std::uint8_t *base, std::size_t size);
  void allowCall(const void *hostFunction) { allowedCalls_.insert(reinterpret_cast<std::uint64_t>(hostFunction)); }

  // Calls the guest function with up to four integer arguments under the
  // MS x64 convention and runs until it returns; the result is RAX.
  std::uint64_t call(std::uint64_t function, std::span<const std::uint64_t> arguments);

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
  void hostCall(std::uint64_t target);
  void stopWith(std::string fault);
  void noteRecords(std::size_t before);
  [[nodiscard]] bool inPrimitive(std::uint64_t rip) const;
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
  std::set<std::uint64_t> allowedCalls_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> primitives_;  // guest [begin, end) of each primitive
  // The instruction of a primitive now executing, 0 outside them. The
  // emulator brings RIP up to date only at block boundaries, so an access
  // learns its exact RIP from a code hook on the primitives alone.
  std::uint64_t primitiveRip_ = 0;
  std::optional<std::string> pendingFault_;  // set by a hook that stopped the run
  std::string lastBadAccess_;                // what the last invalid-memory hook saw
  struct GuestSite {
    std::uint64_t rip = 0;  // 0: not caused by the image
    std::uint64_t stackTop = 0;
  };
  std::vector<GuestSite> siteOfRecord_;
};

}  // namespace model
