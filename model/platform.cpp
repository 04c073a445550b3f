/*
 * Builds a modelled machine from a Scenario and boots the driver on it. The constructor loads
 * variables, faults and refusals into the firmware, then adds configuration tables, the HOB list
 * and protocols, whose bytes are placed in the arena, and finally makes the platform active. boot
 * activates it again before calling the driver's entry point, and rebootScenario derives the
 * scenario for a following boot from the variables left behind.
 */
#include "model/platform.h"

#include <cstring>

#include "acpi/platform_variables.h"
#include "model/driver_image.h"
#include "startup/entry_point.h"
#include "startup/platform_info.h"

namespace model {

namespace {
// Bytes of the platform policy interface the model exposes; the driver reads one.
constexpr std::size_t kPlatformPolicySize = 32;

// Copies bytes into the arena at their exact length.
std::span<std::uint8_t> placeInArena(FirmwareArena &arena, std::span<const std::uint8_t> bytes) {
  auto placed = arena.allocate(bytes.size(), 8);
  std::copy(bytes.begin(), bytes.end(), placed.begin());
  return placed;
}

// Gives the protocol an arena address to install, since the make functions return it by value.
template <typename Protocol>
Protocol *placeInArena(FirmwareArena &arena, const Protocol &protocol) {
  Protocol *placed = arena.make<Protocol>();
  *placed = protocol;
  return placed;
}

}  // namespace

Platform::Platform(Scenario scenario)
    : scenario_(std::move(scenario)),
      firmware_(arena_, clock_, trace_),
      machine_(scenario_.machine, clock_, trace_),
      hardwareBinding_(machine_) {
  const FirmwareConfig &fw = scenario_.firmware;
  for (const auto &[key, variable] : fw.variables) firmware_.variables().put(key, variable);
  for (const auto &[key, fault] : fw.variableFaults) firmware_.variables().setFault(key, fault);
  for (const auto &refusal : fw.refusals) firmware_.acpiTables().refuse(refusal.via, refusal.signature, refusal.status);
  static constexpr std::uint8_t kEmptyTable[16] = {};
  // The explicit span selects the byte-copying overload. A bare array would match the Protocol
  // template better and come back as a plain pointer, which has no data().
  for (const EFI_GUID &guid : fw.otherConfigurationTables)
    firmware_.installConfigurationTable(guid, placeInArena(arena_, std::span<const std::uint8_t>(kEmptyTable)).data());
  buildHobList();
  installProtocols();
  makeActive();
}

void Platform::buildHobList() {
  const FirmwareConfig &fw = scenario_.firmware;
  if (fw.hobList == HobListKind::Absent) return;
  HobListBuilder hobList;
  // A raw list goes in as the scenario gives it, with no call to end(), so its ending is up to the
  // scenario.
  if (fw.hobList == HobListKind::Raw) {
    hobList.raw(fw.rawHobList);
  } else {
    if (fw.platformInfo) {
      std::vector<std::uint8_t> info(sizeof(PLATFORM_INFO), 0);
      info[__builtin_offsetof(PLATFORM_INFO, BoardId)] = fw.platformInfo->boardId;
      info[__builtin_offsetof(PLATFORM_INFO, PmicType)] = fw.platformInfo->pmicType;
      hobList.guidHob(PLATFORM_INFO_HOB_GUID, info);
    }
    if (fw.pramHob) {
      std::vector<std::uint8_t> base(sizeof(std::uint64_t));
      // Stores the base lowest byte first: 0x12345678 becomes 78 56 34 12 followed by four zero
      // bytes.
      for (std::size_t i = 0; i < base.size(); i++) base[i] = static_cast<std::uint8_t>(fw.pramHob->base >> (8 * i));
      hobList.guidHob(PRAM_HOB_GUID, base);
    }
    hobList.end();
  }
  hobList_ = placeInArena(arena_, hobList.bytes());
  if (fw.rawEndOfList) {
    // The scenario gives an offset, because the list's address is known only once it is placed. An
    // offset of 0x40 makes the field point 0x40 bytes past the start of the list, whatever its
    // real end.
    const std::uint64_t end = reinterpret_cast<std::uint64_t>(hobList_.data()) + *fw.rawEndOfList;
    std::memcpy(hobList_.data() + __builtin_offsetof(EFI_HOB_HANDOFF_INFO_TABLE, EfiEndOfHobList), &end, sizeof end);
  }
  firmware_.installConfigurationTable(HOB_LIST_GUID, hobList_.data());
}

void Platform::installProtocols() {
  const FirmwareConfig &fw = scenario_.firmware;
  if (fw.acpiTableProtocol) {
    acpiTableProtocol_ = placeInArena(arena_, makeAcpiTableProtocol());
    firmware_.installProtocol(EFI_ACPI_TABLE_PROTOCOL_GUID, acpiTableProtocol_);
  }
  if (fw.acpiSupportProtocol) {
    acpiSupportProtocol_ = placeInArena(arena_, makeAcpiSupportProtocol());
    firmware_.installProtocol(EFI_ACPI_SUPPORT_PROTOCOL_GUID, acpiSupportProtocol_);
  }
  if (fw.nvsArea) installNvsArea(*fw.nvsArea);
  if (fw.platformPolicyByte) installPlatformPolicy(*fw.platformPolicyByte);
}

void Platform::installNvsArea(std::span<const std::uint8_t> area) {
  nvsArea_ = placeInArena(arena_, area);
  auto *protocol = arena_.make<NVS_AREA_PROTOCOL>();
  // The protocol points at the arena copy, so what the driver writes through Area shows in
  // nvsArea_ and leaves the scenario's bytes as they were.
  protocol->Area = nvsArea_.data();
  firmware_.installProtocol(NVS_AREA_PROTOCOL_GUID, protocol);
}

void Platform::uninstallNvsArea() {
  firmware_.uninstallProtocol(NVS_AREA_PROTOCOL_GUID);
  // Only the view is dropped; nothing is handed back to the arena here.
  nvsArea_ = {};
}

void Platform::installPlatformPolicy(std::uint8_t policyByte) {
  platformPolicy_ = arena_.allocate(kPlatformPolicySize, 8);
  platformPolicy_[PLATFORM_POLICY_PMIC_BYTE_OFFSET] = policyByte;
  firmware_.installProtocol(PLATFORM_POLICY_PROTOCOL_GUID, platformPolicy_.data());
}

void Platform::uninstallPlatformPolicy() {
  firmware_.uninstallProtocol(PLATFORM_POLICY_PROTOCOL_GUID);
  platformPolicy_ = {};
}

std::vector<const void *> Platform::firmwareEntryPoints() const {
  std::vector<const void *> out = firmware_.serviceEntryPoints();
  // A protocol the scenario left out is still null here and adds no methods.
  if (acpiTableProtocol_) appendEntryPoints(out, *acpiTableProtocol_);
  if (acpiSupportProtocol_) appendEntryPoints(out, *acpiSupportProtocol_);
  return out;
}

void Platform::makeActive() {
  firmware_.makeActive();
  hardwareBinding_.makeCurrent();
}

EFI_STATUS Platform::boot() {
  // Another Platform may have become active since this one was constructed, so both the firmware
  // and the hardware binding are claimed again before the driver runs.
  makeActive();
  restoreDriverModuleData();
  return DriverEntryPoint(firmware_.imageHandle(), firmware_.systemTable());
}

// Everything but the variables is carried over from the original scenario, including faults and
// refusals. Volatile variables are left out, as a reset would lose them.
Scenario Platform::rebootScenario() const {
  Scenario next = scenario_;
  next.firmware.variables = const_cast<Platform *>(this)->firmware_.variables().nonVolatile();
  return next;
}

}  // namespace model
