/*
 * Reads the "protocols" object in two ways: into the firmware configuration used at boot, or into
 * a change that runs later on a live platform. Both ways share the readers for the NVS fields and
 * the policy byte, so they accept the same notation. The readers do all the checking while the
 * scenario is parsed; what runs later works on plain values and no longer needs the document.
 */
#include "model/scenario/scenario_protocols.h"

#include <vector>

#include "model/platform.h"
#include "model/scenario/scenario_shape.h"
#include "uefi/platform_protocols.h"

namespace model {

namespace {

// The NVS area's fields of {"fields": {offset: u64 value}}, in the order they are written.
using NvsFields = std::vector<std::pair<std::size_t, std::uint64_t>>;

// An absent "fields" gives an empty list. The JSON object iterates its keys in string order, so
// where fields overlap the later key wins: "0x10" and "16" both name offset 16, and the value of
// "16" is written last.
NvsFields nvsAreaFields(const Field &nvs) {
  nvs.expectObject(namesOf(shapes::nvsArea()));
  NvsFields values;
  auto fields = nvs.member("fields");
  if (!fields) return values;
  if (!fields->value().is_object()) fields->fail("must be an object of offset: u64 value");
  for (const auto &[offsetText, value] : fields->value().items()) {
    Field entry(value, fields->path() + "." + offsetText);
    const auto offset = parseNumber(offsetText);
    if (!offset) entry.fail("offset is not a number");
    // Compared without a sum that could wrap: the field's 8 bytes must fit.
    if (*offset > kNvsAreaSize - 8) entry.fail("offset lies beyond the NVS area");
    values.emplace_back(static_cast<std::size_t>(*offset), entry.integer(UINT64_MAX));
  }
  return values;
}

// Writes each value as 8 bytes, lowest first: 0x1122 at offset 4 puts 0x22 in byte 4, 0x11 in byte
// 5 and zero in bytes 6 to 11. There is no bounds check here; the area must have kNvsAreaSize
// bytes, which is what nvsAreaFields checked the offsets against.
void writeNvsFields(std::span<std::uint8_t> area, const NvsFields &values) {
  for (const auto &[offset, v] : values)
    for (std::size_t i = 0; i < 8; i++) area[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The byte 16 of {"byte16": v}, if given.
std::optional<std::uint8_t> policyByte(const Field &policy) {
  policy.expectObject(namesOf(shapes::platformPolicy()));
  auto byte = policy.member("byte16");
  // Nothing means an object without "byte16". The boot takes that as 0, while a step leaves the
  // live byte alone.
  return byte ? std::optional(byte->byte()) : std::nullopt;
}

// What a step does to one protocol: uninstall it, or install it where it is
// missing and set what it names.
template <typename Setting>
struct ProtocolChange {
  bool uninstall = false;
  Setting set;
};

// An absent member means no change, null means uninstall, and anything else goes through `read`,
// whose return type fixes Setting.
template <typename Setting>
std::optional<ProtocolChange<Setting>> protocolChange(const Field &f, const char *name,
                                                      Setting (*read)(const Field &)) {
  auto p = f.member(name);
  if (!p) return std::nullopt;
  if (p->isNull()) return ProtocolChange<Setting>{true, {}};
  return ProtocolChange<Setting>{false, read(*p)};
}

}  // namespace

void applyProtocols(const Field &f, FirmwareConfig &fw) {
  f.expectObject(namesOf(shapes::protocols()));
  if (auto p = f.member("acpi_table")) fw.acpiTableProtocol = p->boolean();
  if (auto p = f.member("acpi_support")) fw.acpiSupportProtocol = p->boolean();
  if (auto p = f.member("nvs_area")) {
    if (p->isNull()) {
      fw.nvsArea.reset();
    } else {
      // A given area starts from zeros, not from the area already in `fw`, so unnamed bytes are 0.
      std::vector<std::uint8_t> area(kNvsAreaSize, 0);
      writeNvsFields(area, nvsAreaFields(*p));
      fw.nvsArea = area;
    }
  }
  if (auto p = f.member("platform_policy"))
    fw.platformPolicyByte = p->isNull() ? std::nullopt : std::optional(policyByte(*p).value_or(0));
}

std::function<void(Platform &)> parseProtocolsChange(const Field &f) {
  // Looked for before the member names are checked, so that the user gets this reason and not a
  // complaint about an unknown member.
  for (const char *bootOnly : {"acpi_table", "acpi_support"})
    if (auto p = f.member(bootOnly))
      p->fail("cannot change after the boot: the driver locates the ACPI table interfaces only to install its tables "
              "during the boot; set it at the start");
  f.expectObject(namesOf(shapes::protocolsChange()));
  const auto nvs = protocolChange(f, "nvs_area", nvsAreaFields);
  const auto policy = protocolChange(f, "platform_policy", policyByte);
  // Captures copies, because the step runs after the parse.
  return [nvs, policy](Platform &platform) {
    if (nvs && nvs->uninstall) {
      platform.uninstallNvsArea();
    } else if (nvs) {
      // An area already installed keeps the bytes the step doesn't name. The span is fetched again
      // below, after a possible install.
      if (platform.nvsArea().empty()) platform.installNvsArea(std::vector<std::uint8_t>(kNvsAreaSize, 0));
      writeNvsFields(platform.nvsArea(), nvs->set);
    }
    if (policy && policy->uninstall) {
      platform.uninstallPlatformPolicy();
    } else if (policy) {
      if (platform.platformPolicy().empty()) platform.installPlatformPolicy(0);
      if (policy->set) platform.platformPolicy()[PLATFORM_POLICY_PMIC_BYTE_OFFSET] = *policy->set;
    }
  };
}

}  // namespace model
