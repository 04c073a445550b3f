/*
 * Runs a shipped image on the emulated CPU and calls its PMIC functions with arguments placed in
 * guest memory. The constructor finds mPmicOps through the link map and tells the CPU which host
 * memory and services the guest may use. boot() runs the entry point, pmicOps() reads the table
 * pointer the image stored, and callPmic() takes a function address from that table, calls it and
 * collects the results. callPmic() needs an earlier boot() that left a table. What the image hands
 * over is checked before the host uses it, and a bad value raises GuestFault.
 */
#include "model/image_runner/image_driver.h"

#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "model/image_runner/operation_deadline.h"
#include "model/image_runner/service_contracts.h"
#include "model/robustness/oracles.h"

namespace model {

namespace {

// Bytes of an integer whose largest value is `max`.
std::size_t bytesFor(std::uint64_t max) { return (static_cast<std::size_t>(std::bit_width(max)) + 7) / 8; }

// Guard bytes around each out-parameter: a store wider than the declared
// width, or beside it, changes one of them. Each byte differs from its
// neighbours and from 0 and 0xFF, the values a stray store most often writes.
constexpr std::size_t kGuardBytes = 8;
// The pattern depends on the index alone (0xA5, 0xB8, 0x9F, ...), so callPmic() can recompute it
// after the call instead of keeping a copy.
std::uint8_t guardByte(std::size_t i) { return static_cast<std::uint8_t>(0xA5 ^ (i * 0x1D)); }

// Lays arguments passed by address out in the guest's scratch memory.
class ScratchLayout {
 public:
  explicit ScratchLayout(std::span<std::uint8_t> scratch) : scratch_(scratch) {}
  std::uint64_t place(const void *bytes, std::size_t size) {
    // Rounds up to a multiple of 8: after a 5-byte argument the next one starts at offset 8.
    used_ = (used_ + 7) & ~std::size_t{7};
    if (size > scratch_.size() - used_) throw GuestFault("the arguments of a PMIC call do not fit the guest's scratch memory");
    std::memcpy(scratch_.data() + used_, bytes, size);
    const auto address = reinterpret_cast<std::uint64_t>(scratch_.data() + used_);
    used_ += size;
    return address;
  }
  // `size` bytes between guard bytes: kGuardBytes before, and after it up
  // to the next 8-byte boundary and kGuardBytes more.
  struct Guarded {
    std::uint64_t address;
    std::span<std::uint8_t> slot;  // guards and value
  };
  Guarded placeGuarded(const void *bytes, std::size_t size) {
    // A 2-byte value gets 8 + 8 + 8 = 24 bytes. The 6 bytes that fill up its own 8 keep the guard
    // pattern too, so a store just past the value shows.
    const std::size_t slotSize = kGuardBytes + ((size + 7) & ~std::size_t{7}) + kGuardBytes;
    std::vector<std::uint8_t> slot(slotSize);
    for (std::size_t i = 0; i < slotSize; i++) slot[i] = guardByte(i);
    std::memcpy(slot.data() + kGuardBytes, bytes, size);
    const std::uint64_t at = place(slot.data(), slotSize);
    return {at + kGuardBytes, {reinterpret_cast<std::uint8_t *>(at), slotSize}};
  }

 private:
  std::span<std::uint8_t> scratch_;
  std::size_t used_ = 0;
};

}  // namespace

ShippedImage ShippedImage::load(const std::string &imagePath) {
  return {readImageFile(imagePath), LinkMap::load(imagePath + ".map")};
}

ImageDriver::ImageDriver(const ShippedImage &shipped, Platform &platform)
    : platform_(platform), image_(shipped.bytes), cpu_(image_, shipped.symbols, platform.trace()) {
  // Comes before the lookup of mPmicOps, since the map of another image would give an RVA that
  // means nothing here.
  shipped.symbols.checkFits(image_.preferredBase(), image_.size());
  const auto rva = shipped.symbols.rvaOf("mPmicOps");
  if (!rva) throw ImageError("the image's map names no mPmicOps");
  pmicOpsAddress_ = image_.address() + *rva;
  cpu_.mapHostBlock(platform.arena().base(), platform.arena().size(), "the firmware arena");
  for (auto &[entry, contract] : serviceContracts(platform)) cpu_.allowCall(entry, std::move(contract));
}

EFI_STATUS ImageDriver::boot() {
  platform_.makeActive();
  // Puts the writable sections back to their load-time contents, so a repeated boot does not start
  // from globals the previous run changed.
  image_.restoreWritableSections();
  const std::uint64_t arguments[] = {reinterpret_cast<std::uint64_t>(platform_.firmware().imageHandle()),
                                     reinterpret_cast<std::uint64_t>(platform_.firmware().systemTable())};
  // The deadline counts from its construction, so it is made right before the call.
  OperationDeadline deadline(platform_, "the boot", kOperationBound);
  return cpu_.call(image_.entryPoint(), arguments, "the boot", [&] { return deadline.check(); });
}

// The image's own global, read where the image keeps it. The host reads the
// table it points to (the header, the slots), so it must lie in the image.
const PMIC_OPS *ImageDriver::pmicOps() const {
  std::uint64_t ops;
  std::memcpy(&ops, reinterpret_cast<const void *>(pmicOpsAddress_), sizeof ops);
  // A null pointer is no fault here; it tells the caller that the image has set no table.
  if (ops == 0) return nullptr;
  // The image is one contiguous range, so testing the table's first and last byte covers all of
  // it.
  if (!image_.contains(ops) || !image_.contains(ops + sizeof(PMIC_OPS) - 1))
    throw GuestFault(fmt::format("image run stopped: mPmicOps holds {:#x}, where no {}-byte table lies inside the image "
                                 "({:#x}..{:#x})\n  guest RIP: none, the boot has returned; mPmicOps is at {}",
                                 ops, sizeof(PMIC_OPS), image_.address(), image_.address() + image_.size(),
                                 cpu_.describe(pmicOpsAddress_)));
  return reinterpret_cast<const PMIC_OPS *>(ops);
}

// Needs a non-null pmicOps(), a slot, and an entry in call.values at the index of each Value and
// Out parameter. The steps are to check the function address, lay out the arguments in parameter
// order, run the call, and test the guard bytes before any out-value is read.
PmicOutcome ImageDriver::callPmic(const PmicCallRequest &call) {
  platform_.makeActive();
  const PmicSlot &slot = *call.slot;
  const PMIC_OPS *ops = pmicOps();
  std::uint64_t function;
  std::memcpy(&function, reinterpret_cast<const std::uint8_t *>(ops) + slot.offset, sizeof function);
  const GuestRegion *code = cpu_.memory().regionOf(function);
  // The region must be executable and also part of the image: a pointer to the image's data fails
  // the first test, one to code elsewhere the last.
  if (code == nullptr || !code->executable || !image_.contains(function))
    throw GuestFault(fmt::format("image run stopped: slot {} (offset {:#x}) of mPmicOps at {:#x} holds {:#x}, which is "
                                 "no code of the image\n  guest RIP: none, the slot was to be called",
                                 slot.name, slot.offset, reinterpret_cast<std::uint64_t>(ops), function));

  ScratchLayout scratch(cpu_.scratch());
  std::vector<std::uint64_t> arguments;
  struct OutCell {
    std::string name;
    std::uint64_t address;
    std::size_t size;
    std::span<std::uint8_t> slot;
  };
  std::vector<OutCell> outs;
  for (std::size_t i = 0; i < slot.parameters.size(); i++) {
    const PmicParameter &p = slot.parameters[i];
    switch (p.kind) {
      case PmicParameterKind::Value:
        arguments.push_back(call.values[i]);
        break;
      case PmicParameterKind::Out: {
        // The declared maximum sets the width: 0xFF takes 1 byte, 0x1FF needs 9 bits and so takes
        // 2.
        const std::size_t size = bytesFor(p.max);
        const std::uint64_t before = call.values[i];  // little-endian, as the guest reads it
        const auto cell = scratch.placeGuarded(&before, size);
        outs.push_back({p.name, cell.address, size, cell.slot});
        arguments.push_back(cell.address);
        break;
      }
      case PmicParameterKind::Table:
        arguments.push_back(scratch.place(call.table.data(), call.table.size() * sizeof(REGISTER_SETTING)));
        break;
      case PmicParameterKind::Count:
        // Counts entries, while the table's size in scratch memory is in bytes.
        arguments.push_back(call.table.size());
        break;
    }
  }

  OperationDeadline deadline(platform_, slot.name, operationBound(ops->Header.Type, slot.name));
  const std::uint64_t rax = cpu_.call(function, arguments, slot.name, [&] { return deadline.check(); });
  PmicOutcome outcome;
  if (slot.result != PmicResultKind::None)
    outcome.result = slot.resultBits >= 64 ? rax : rax & ((std::uint64_t{1} << slot.resultBits) - 1);
  for (const auto &out : outs) {
    const std::size_t valueAt = kGuardBytes;
    for (std::size_t i = 0; i < out.slot.size(); i++) {
      // For a 2-byte value, indices 8 and 9 are the value's own. A 4-byte store also changes index
      // 10, which is reported as +2; the guard byte just before the value would be -1.
      if ((i >= valueAt && i < valueAt + out.size) || out.slot[i] == guardByte(i)) continue;
      const auto at = reinterpret_cast<std::uint64_t>(out.slot.data()) + i;
      throw GuestFault(fmt::format(
          "image run stopped: {} stored outside its {}-byte out-parameter {} at {:#x}: the byte at {:#x} ({:+d}) is "
          "{:#04x}, its guard byte {:#04x}\n  guest RIP: the call had returned; it was {}",
          slot.name, out.size, out.name, out.address, at, static_cast<std::int64_t>(at - out.address), out.slot[i],
          guardByte(i), cpu_.describe(function)));
    }
    // Starts at zero because the copy fills only the low out.size bytes.
    std::uint64_t value = 0;
    std::memcpy(&value, reinterpret_cast<const void *>(out.address), out.size);
    outcome.outs.emplace_back(out.name, value);
  }
  return outcome;
}

}  // namespace model
