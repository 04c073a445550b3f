/*
 * Renders a recorded access as a text line or a JSON object. The text joins the place, the target
 * in brackets and the value; the JSON keeps the same facts as separate fields. Both ask the claim
 * for its device and register names at this point and cope with an access that has no claim.
 */
#include "tools/platsim/access_line.h"

#include <fmt/format.h>

#include "model/devices/pci.h"
#include "tools/platsim/trace_jsonl.h"

namespace platsim {

namespace {

bool isRead(model::AccessKind kind) { return kind == model::AccessKind::MmioRead || kind == model::AccessKind::PortIn; }

// "(I2C controller 6, status)", "(PM timer)", "(nothing decodes it)".
std::string targetText(const PrimitiveAccessLine &line) {
  if (!line.claim) return "(nothing decodes it)";
  const auto target = line.claim->describe();
  return target.reg.empty() ? fmt::format("({})", target.device) : fmt::format("({}, {})", target.device, target.reg);
}

// Where the access went: a port, a configuration register by bus, device,
// function and offset, or a memory address.
std::string placeText(const model::PrimitiveAccess &a) {
  switch (a.kind) {
    case model::AccessKind::PortIn: return fmt::format("port in {:#x}", a.address);
    case model::AccessKind::PortOut: return fmt::format("port out {:#x}", a.address);
    default: break;
  }
  const char *direction = a.kind == model::AccessKind::MmioRead ? "r" : "w";
  if (a.address >= model::kEcamBase && a.address - model::kEcamBase < model::kEcamSize) {
    // The offset follows the PCIe ECAM layout: bus from bit 20, device in bits 15 to 19, function
    // in bits 12 to 14, register below. Offset 0xA9004 thus prints as 00:15.1 0x04.
    const std::uint64_t e = a.address - model::kEcamBase;
    return fmt::format("config {} {:02x}:{:02x}.{} {:#04x}", direction, e >> 20, (e >> 15) & 0x1F, (e >> 12) & 0x7,
                       e & 0xFFF);
  }
  return fmt::format("mmio {} {:#010x}", direction, a.address);
}

}  // namespace

std::string primitiveAccessText(const PrimitiveAccessLine &line) {
  const auto &a = line.access;
  // One hex digit per four bits, plus two for the "0x": a 32-bit 6 is padded to 10 characters,
  // 0x00000006, and an 8-bit one to 0x06.
  return fmt::format("{} {} {} {:#0{}x}", placeText(a), targetText(line), isRead(a.kind) ? "->" : ":=", a.value,
                     a.width / 4 + 2);
}

nlohmann::json primitiveAccessJson(const PrimitiveAccessLine &line) {
  const auto &a = line.access;
  // Address and value are JSON numbers, not hex text. The two names start as null so that both
  // keys are present in every object.
  nlohmann::json j = {{"access", accessKindName(a.kind)}, {"width", a.width}, {"address", a.address},
                      {"value", a.value},                           {"device", nullptr}, {"register_name", nullptr}};
  if (line.claim) {
    const auto target = line.claim->describe();
    j["device"] = target.device;
    if (!target.reg.empty()) j["register_name"] = target.reg;
  }
  return j;
}

}  // namespace platsim
