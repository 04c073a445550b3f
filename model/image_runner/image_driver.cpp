#include "model/image_runner/image_driver.h"

#include <bit>
#include <cstring>

#include <fmt/format.h>

namespace model {

namespace {

// Bytes of an integer whose largest value is `max`.
std::size_t bytesFor(std::uint64_t max) { return (static_cast<std::size_t>(std::bit_width(max)) + 7) / 8; }

// Lays arguments passed by address out in the guest's scratch memory.
class ScratchLayout {
 public:
  explicit ScratchLayout(std::span<std::uint8_t> scratch) : scratch_(scratch) {}
  std::uint64_t place(const void *bytes, std::size_t size) {
    used_ = (used_ + 7) & ~std::size_t{7};
    if (size > scratch_.size() - used_) throw GuestFault("the arguments of a PMIC call do not fit the guest's scratch memory");
    std::memcpy(scratch_.data() + used_, bytes, size);
    const auto address = reinterpret_cast<std::uint64_t>(scratch_.data() + used_);
    used_ += size;
    return address;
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
  const auto rva = shipped.symbols.rvaOf("mPmicOps");
  if (!rva) throw ImageError("the image's map names no mPmicOps");
  pmicOpsAddress_ = image_.address() + *rva;
  cpu_.mapHostBlock(platform.arena().base(), platform.arena().size());
  for (const void *entry : platform.firmwareEntryPoints()) cpu_.allowCall(entry);
}

EFI_STATUS ImageDriver::boot() {
  platform_.makeActive();
  image_.restoreWritableSections();
  const std::uint64_t arguments[] = {reinterpret_cast<std::uint64_t>(platform_.firmware().imageHandle()),
                                     reinterpret_cast<std::uint64_t>(platform_.firmware().systemTable())};
  return cpu_.call(image_.entryPoint(), arguments);
}

// The image's own global, read where the image keeps it; it points into the
// image, which the host reads at the same address.
const PMIC_OPS *ImageDriver::pmicOps() const {
  const PMIC_OPS *ops;
  std::memcpy(&ops, reinterpret_cast<const void *>(pmicOpsAddress_), sizeof ops);
  return ops;
}

PmicOutcome ImageDriver::callPmic(const PmicCallRequest &call) {
  platform_.makeActive();
  const PmicSlot &slot = *call.slot;
  std::uint64_t function;
  std::memcpy(&function, reinterpret_cast<const std::uint8_t *>(pmicOps()) + slot.offset, sizeof function);

  ScratchLayout scratch(cpu_.scratch());
  std::vector<std::uint64_t> arguments;
  struct OutCell {
    std::string name;
    std::uint64_t address;
    std::size_t size;
  };
  std::vector<OutCell> outs;
  for (std::size_t i = 0; i < slot.parameters.size(); i++) {
    const PmicParameter &p = slot.parameters[i];
    switch (p.kind) {
      case PmicParameterKind::Value:
        arguments.push_back(call.values[i]);
        break;
      case PmicParameterKind::Out: {
        const std::size_t size = bytesFor(p.max);
        const std::uint64_t before = call.values[i];  // little-endian, as the guest reads it
        outs.push_back({p.name, scratch.place(&before, size), size});
        arguments.push_back(outs.back().address);
        break;
      }
      case PmicParameterKind::Table:
        arguments.push_back(scratch.place(call.table.data(), call.table.size() * sizeof(REGISTER_SETTING)));
        break;
      case PmicParameterKind::Count:
        arguments.push_back(call.table.size());
        break;
    }
  }

  const std::uint64_t rax = cpu_.call(function, arguments);
  PmicOutcome outcome;
  if (slot.result != PmicResultKind::None)
    outcome.result = slot.resultBits >= 64 ? rax : rax & ((std::uint64_t{1} << slot.resultBits) - 1);
  for (const auto &out : outs) {
    std::uint64_t value = 0;
    std::memcpy(&value, reinterpret_cast<const void *>(out.address), out.size);
    outcome.outs.emplace_back(out.name, value);
  }
  return outcome;
}

}  // namespace model
