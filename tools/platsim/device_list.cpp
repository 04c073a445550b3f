/*
 * Builds the help text on device kinds, for all of them or for one named kind. Field and register
 * descriptions come from model::deviceKinds(), while the operations that touch each register come
 * from registerUse, called for each PMIC type that has the kind by default. The two are joined on
 * bus, address and register: a described register that no operation touched shows "none", and a
 * touched one without a description gets a line after the described ones.
 */
#include "tools/platsim/device_list.h"

#include <stdexcept>

#include <fmt/format.h>

#include "model/scenario/closest_names.h"
#include "model/scenario/scenario_devices.h"
#include "tools/platsim/register_use.h"

namespace platsim {

namespace {

// Walks nested fields depth first. The indent is part of the name column, so the default and
// meaning columns stay aligned as long as the indented name fits in 26 characters.
void addFields(std::string &out, const std::vector<model::DeviceFieldInfo> &fields, unsigned indent) {
  for (const auto &f : fields) {
    const std::string name = std::string(indent, ' ') + f.name;
    // A field with members shows "{...}" whatever its own default, since the members' defaults
    // follow on their own lines; "-" stands for an empty default.
    const std::string shown = f.members.empty() ? (f.defaultValue.empty() ? "-" : f.defaultValue) : "{...}";
    out += fmt::format("  {:<26} {:<34} {}{}\n", name, shown, f.meaning,
                       f.placement ? " (placement: fixed once attached; a step's selector)" : "");
    addFields(out, f.members, indent + 2);
  }
}

std::string names(const std::set<std::string> &operations) {
  std::string out;
  for (const auto &name : operations) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// The operations that read and write the register (or range) on the default
// board of the PMIC type, and which registers of a range they touched.
std::string useText(const model::DeviceRegisterInfo &r, const std::map<RegisterKey, RegisterUse> &use) {
  std::set<std::string> readBy, writtenBy;
  std::string touched;
  // The counter is wider than the 8-bit register in the key, so a range ending at 0xFF still
  // terminates.
  for (unsigned reg = r.first; reg <= r.last; reg++) {
    auto it = use.find({r.bus, r.address, static_cast<std::uint8_t>(reg)});
    if (it == use.end()) continue;
    readBy.insert(it->second.readBy.begin(), it->second.readBy.end());
    writtenBy.insert(it->second.writtenBy.begin(), it->second.writtenBy.end());
    touched += fmt::format("{}0x{:02X}", touched.empty() ? "" : " ", reg);
  }
  if (readBy.empty() && writtenBy.empty()) return "none";
  std::string out;
  if (!readBy.empty()) out += "r: " + names(readBy);
  if (!writtenBy.empty()) out += (out.empty() ? "" : "; ") + std::string("w: ") + names(writtenBy);
  // For a range 0x10..0x13 of which only 0x10 and 0x12 were touched, this adds " (0x10 0x12)".
  if (r.first != r.last) out += " (" + touched + ")";
  return out;
}

// Both ends of a register range are inclusive, and bus and address must match too.
bool described(const model::DeviceKindInfo &kind, const RegisterKey &key) {
  return std::any_of(kind.registers.begin(), kind.registers.end(), [&](const model::DeviceRegisterInfo &r) {
    return r.bus == key.bus && r.address == key.address && key.reg >= r.first && key.reg <= r.last;
  });
}

void addRegisters(std::string &out, const model::DeviceKindInfo &kind) {
  if (kind.registers.empty()) return;
  std::map<unsigned, std::map<RegisterKey, RegisterUse>> useByType;
  // Gathered once per type, as the result serves every register below and the undescribed ones at
  // the end.
  for (unsigned type : kind.defaultForPmicTypes) useByType[type] = registerUse(static_cast<std::uint8_t>(type));
  out += "  registers the driver uses (bus, address, register), with the operations seen reading (r) and\n"
         "  writing (w) them on the default board of its PmicType:\n";
  for (const auto &r : kind.registers) {
    const std::string regs =
        r.first == r.last ? fmt::format("0x{:02X}", r.first) : fmt::format("0x{:02X}..0x{:02X}", r.first, r.last);
    out += fmt::format("    {} {:02X} {:<11} {}\n", r.bus, r.address, regs, r.meaning);
    for (const auto &b : r.bits) out += fmt::format("{:22}bit{} {}: {}\n", "", b.bits.size() > 1 ? "s" : "", b.bits, b.meaning);
    for (const auto &[type, use] : useByType)
      out += fmt::format("{:22}{}{}\n", "", useByType.size() > 1 ? fmt::format("PmicType {}: ", type) : "", useText(r, use));
  }
  // What the operations touched at the device's addresses that the list does not describe.
  std::set<std::pair<unsigned, std::uint16_t>> addresses;
  // Limits the leftovers to this device's own bus and address pairs; accesses to other addresses
  // in the use map don't belong under this kind.
  for (const auto &r : kind.registers) addresses.insert({r.bus, r.address});
  for (const auto &[type, use] : useByType)
    for (const auto &[key, u] : use)
      if (addresses.contains({key.bus, key.address}) && !described(kind, key))
        out += fmt::format("    {} {:02X} 0x{:02X}        not described; r: {}; w: {}\n", key.bus, key.address, key.reg,
                           names(u.readBy), names(u.writtenBy));
}

// Returns a reference into `all`, which must outlive it. An unknown name throws, with every known
// name in the message, since the loop has then collected them all.
const model::DeviceKindInfo &kindNamed(const std::vector<model::DeviceKindInfo> &all, const std::string &name) {
  std::vector<std::string> known;
  for (const auto &k : all) {
    if (k.name == name) return k;
    known.push_back(k.name);
  }
  std::string list;
  for (const auto &k : known) list += (list.empty() ? "" : ", ") + k;
  throw std::invalid_argument(fmt::format("\"{}\" is not a device kind ({}known: {})", name, model::didYouMean(name, known), list));
}

}  // namespace

// Without `only` every kind is listed; an unknown name throws before any text is built.
std::string deviceListText(const std::optional<std::string> &only) {
  const auto all = model::deviceKinds();
  std::vector<model::DeviceKindInfo> shownKinds = all;
  if (only) shownKinds = {kindNamed(all, *only)};
  std::string out =
      "Device kinds of scenario files: entries of machine.devices ({\"kind\": name, field: value, ...}), and the\n"
      "state a step between PMIC calls sets ({\"device\": name, field: value, ...}). Fields not given keep\n"
      "the default shown.\n";
  for (const auto &kind : shownKinds) {
    std::string types;
    for (unsigned t : kind.defaultForPmicTypes) types += fmt::format("{}{}", types.empty() ? "" : ", ", t);
    out += fmt::format("\n{}: {}\n", kind.name, kind.meaning);
    // An empty `types` means that no PMIC type has this kind by default.
    out += types.empty() ? "  on no platform unless listed\n"
                         : fmt::format("  on a platform of PmicType {} without a devices list\n", types);
    out += fmt::format("  {:<26} {:<34} {}\n", "field", "default", "meaning");
    addFields(out, kind.fields, 0);
    addRegisters(out, kind);
  }
  return out;
}

}  // namespace platsim
