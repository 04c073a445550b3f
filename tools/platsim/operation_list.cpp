/*
 * Builds one text that sets the PMIC operation slots against the tables that implement them. Every
 * type value a UINT8 can hold is tried once and the tables found are copied. Then each slot of the
 * catalogue is printed with a C-like signature and, per variant, a word on how its table fills it.
 * Sharing is found by comparing function pointers across the copies, so all variants have to be
 * gathered before the first slot is printed.
 */
#include "tools/platsim/operation_list.h"

#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "model/scenario/scenario_pmic_calls.h"

namespace platsim {

namespace {

// Picks the narrowest type that still holds max, limits included: 0xFF gives UINT8, 0x100 gives
// UINT16.
std::string integerType(std::uint64_t max) {
  return max <= 0xFF ? "UINT8" : max <= 0xFFFF ? "UINT16" : max <= 0xFFFFFFFF ? "UINT32" : "UINT64";
}

std::string parameterText(const model::PmicParameter &p) {
  switch (p.kind) {
    case model::PmicParameterKind::Value: return fmt::format("{} {}", integerType(p.max), p.name);
    case model::PmicParameterKind::Out: return fmt::format("{} *{} (out)", integerType(p.max), p.name);
    case model::PmicParameterKind::Table: return fmt::format("const REGISTER_SETTING *{}", p.name);
    case model::PmicParameterKind::Count: return fmt::format("UINT32 {} (the table's length)", p.name);
  }
  return p.name;
}

std::string resultText(const model::PmicSlot &slot) {
  switch (slot.result) {
    case model::PmicResultKind::None: return "VOID";
    case model::PmicResultKind::Status: return "EFI_STATUS";
    case model::PmicResultKind::Boolean: return "BOOLEAN";
    case model::PmicResultKind::Value: return fmt::format("UINT{}", slot.resultBits);
  }
  return "";
}

// The function a table holds in the slot, as an address to compare.
const void *functionIn(const PMIC_OPS &ops, const model::PmicSlot &slot) {
  const void *function = nullptr;
  // The pointer's bytes are copied from the slot's offset, so one routine serves slots of
  // different function types. It relies on function pointers being as large as object pointers.
  std::memcpy(&function, reinterpret_cast<const char *>(&ops) + slot.offset, sizeof function);
  return function;
}

struct Variant {
  unsigned type;
  PMIC_OPS ops;  // a copy: every selection fills the library's one table
};

std::vector<Variant> variants() {
  std::vector<Variant> out;
  // The counter is wider than UINT8 on purpose: a UINT8 would wrap from 0xFF to 0 and the loop
  // would not end.
  for (unsigned type = 0; type <= 0xFF; type++)
    if (const PMIC_OPS *ops = SelectPmicOps(static_cast<UINT8>(type))) out.push_back({type, *ops});
  return out;
}

// Own operation, shared with other variants, a common stub, or empty.
std::string fillText(const model::PmicSlot &slot, const Variant &v, const std::vector<Variant> &all) {
  // The order matters: two empty slots would compare equal and look shared, and a stub used by
  // several tables is to be named as a stub.
  if (!slot.filled(v.ops)) return "empty";
  if (const char *result = slot.stub(v.ops)) return fmt::format("stub {}", result);
  // If variants 1, 2 and 5 hold the same function, variant 2 shows "shared with 1,5".
  std::string sharers;
  for (const auto &other : all)
    if (other.type != v.type && functionIn(other.ops, slot) == functionIn(v.ops, slot))
      sharers += fmt::format("{}{}", sharers.empty() ? "" : ",", other.type);
  return sharers.empty() ? "own" : fmt::format("shared with {}", sharers);
}

}  // namespace

std::string operationListText() {
  const auto all = variants();
  std::string types;
  for (const auto &v : all) types += fmt::format("{}{}", types.empty() ? "" : ", ", v.type);
  std::string out = fmt::format(
      "PMIC operations: the slots of PMIC_OPS, filled by the table of the variant the platform's PmicType\n"
      "selects (variants {}). A scenario calls one in pmic_calls as \"Name\" or {{\"op\": \"Name\", parameter:\n"
      "value, ...}}; an out-parameter's variable starts at 0 unless given. Per variant: own = an operation of\n"
      "its own, shared with N = the same operation as variant N's, stub R = a common stub that touches no\n"
      "hardware and returns R, empty = NULL (platsim reports the call as not available).\n",
      types);
  for (const auto &slot : model::pmicSlots()) {
    std::string parameters;
    for (const auto &p : slot.parameters) parameters += (parameters.empty() ? "" : ", ") + parameterText(p);
    out += fmt::format("\n{:>2} {}({}) -> {}\n   ", slot.number, slot.name, parameters.empty() ? "VOID" : parameters,
                       resultText(slot));
    for (const auto &v : all) out += fmt::format("  {}: {}", v.type, fillText(slot, v, all));
    out += "\n";
  }
  return out;
}

}  // namespace platsim
