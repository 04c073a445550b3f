// The host realisation of the driver's six access primitives: each becomes
// one access on the bound hardware target.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "model/core/hardware_target.h"
#include "soc/hardware_access.h"

namespace model {
namespace {

// The live bindings, the current one last.
std::vector<HardwareBinding *> &bindings() {
  static std::vector<HardwareBinding *> live;
  return live;
}

// The current binding's target, kept apart from the list: every primitive
// reads it.
HardwareTarget *current = nullptr;

void bindingsChanged() { current = bindings().empty() ? nullptr : &bindings().back()->target(); }

HardwareTarget &target(const char *primitive) {
  if (current == nullptr) {
    std::fprintf(stderr, "platform model: %s called with no machine bound\n", primitive);
    std::abort();
  }
  return *current;
}

}  // namespace

HardwareBinding::HardwareBinding(HardwareTarget &t) : target_(t) {
  bindings().push_back(this);
  bindingsChanged();
}

HardwareBinding::~HardwareBinding() {
  std::erase(bindings(), this);
  bindingsChanged();
}

void HardwareBinding::makeCurrent() {
  std::erase(bindings(), this);
  bindings().push_back(this);
  bindingsChanged();
}

}  // namespace model

using model::AddressSpace;

UINT8 ReadMmio8(UINTN Address) {
  return static_cast<UINT8>(model::target("ReadMmio8").read(AddressSpace::Memory, 8, Address));
}

UINT16 ReadMmio16(UINTN Address) {
  return static_cast<UINT16>(model::target("ReadMmio16").read(AddressSpace::Memory, 16, Address));
}

UINT32 ReadMmio32(UINTN Address) { return model::target("ReadMmio32").read(AddressSpace::Memory, 32, Address); }

VOID WriteMmio32(UINTN Address, UINT32 Value) {
  model::target("WriteMmio32").write(AddressSpace::Memory, 32, Address, Value);
}

UINT32 ReadPort32(UINT16 Port) { return model::target("ReadPort32").read(AddressSpace::Io, 32, Port); }

VOID WritePort8(UINT16 Port, UINT8 Value) { model::target("WritePort8").write(AddressSpace::Io, 8, Port, Value); }
