#include "model/robustness/oracles.h"

#include <cstring>

#include <fmt/format.h>

#include "acpi/platform_variables.h"
#include "acpi/table_templates.h"
#include "startup/module_globals.h"
#include "startup/platform_info.h"

namespace model {

namespace {

constexpr std::size_t kGuidHobHeader = sizeof(EFI_HOB_GUID_TYPE);

std::uint16_t hobLength(const std::uint8_t *hob) {
  std::uint16_t length;
  std::memcpy(&length, hob + 2, sizeof length);
  return length;
}

bool inside(std::span<const std::uint8_t> list, const void *p, std::size_t size) {
  const auto *b = static_cast<const std::uint8_t *>(p);
  return b >= list.data() && size <= list.size() && b <= list.data() + list.size() - size;
}

// The platform information the driver kept must lie in a HOB whose length
// covers every field of it that the driver reads.
std::optional<Violation> checkPlatformInfo(std::span<const std::uint8_t> list) {
  if (mPlatformInfo == nullptr) return std::nullopt;
  const auto *hob = reinterpret_cast<const std::uint8_t *>(mPlatformInfo) - kGuidHobHeader;
  if (!inside(list, hob, kGuidHobHeader)) return Violation{"HOB fields", "the platform information is not in the HOB list"};
  const std::size_t needed = kGuidHobHeader + __builtin_offsetof(PLATFORM_INFO, PmicType) + 1;
  if (hobLength(hob) < needed)
    return Violation{"HOB fields", fmt::format("PmicType read at HOB offset {} of a HOB {} bytes long", needed - 1,
                                               hobLength(hob))};
  return std::nullopt;
}

// A published persistent-RAM base must be the 8 bytes after the name of a
// PRAM HOB whose length covers them.
std::optional<Violation> checkPramBase(std::span<const std::uint8_t> list) {
  if (mPramTemplate.RegionSize == 0) return std::nullopt;
  static const EFI_GUID pramGuid = PRAM_HOB_GUID;
  const std::size_t needed = kGuidHobHeader + sizeof(UINT64);
  for (std::size_t at = 0; at + needed <= list.size(); at += 8) {
    const std::uint8_t *hob = list.data() + at;
    std::uint16_t type;
    std::memcpy(&type, hob, sizeof type);
    if (type != EFI_HOB_TYPE_GUID_EXTENSION || hobLength(hob) < needed) continue;
    if (std::memcmp(hob + 8, &pramGuid, sizeof pramGuid) != 0) continue;
    UINT64 base;
    std::memcpy(&base, hob + kGuidHobHeader, sizeof base);
    if (base == mPramTemplate.RegionBase) return std::nullopt;
  }
  return Violation{"HOB fields", fmt::format("PRAM base {:#x} is in no PRAM HOB long enough to hold it",
                                             static_cast<std::uint64_t>(mPramTemplate.RegionBase))};
}

// "Setup" may be written only right after a complete read of it, and only
// its persistent-RAM selector byte may change.
std::optional<Violation> checkSetupRewrite(Platform &platform, const VariableStore::Contents &initial,
                                           std::span<const TraceRecord> records) {
  const FirmwareCall *lastRead = nullptr;
  for (const auto &record : records) {
    const auto *call = std::get_if<FirmwareCall>(&record.event);
    if (call == nullptr || call->subject != "Setup") continue;
    if (call->service == "GetVariable") lastRead = call;
    if (call->service != "SetVariable") continue;
    if (lastRead == nullptr || lastRead->status != EFI_SUCCESS || lastRead->size != SETUP_DATA_SIZE)
      return Violation{"Setup rewrite", "\"Setup\" written without a complete read before it"};
    if (call->size != SETUP_DATA_SIZE)
      return Violation{"Setup rewrite", fmt::format("\"Setup\" written with {} bytes", call->size)};
  }
  const VariableKey key = setupVariable();
  const Variable *after = platform.firmware().variables().find(key);
  const auto before = initial.find(key);
  if (before == initial.end()) {
    if (after) return Violation{"Setup rewrite", "\"Setup\" created where there was none"};
    return std::nullopt;
  }
  if (after == nullptr) return Violation{"Setup rewrite", "\"Setup\" deleted"};
  if (after->data == before->second.data) return std::nullopt;
  if (after->data.size() != before->second.data.size())
    return Violation{"Setup rewrite", "\"Setup\" changed its size"};
  for (std::size_t i = 0; i < after->data.size(); i++)
    if (i != PRAM_SIZE_SELECTOR_OFFSET && after->data[i] != before->second.data[i])
      return Violation{"Setup rewrite", fmt::format("\"Setup\" byte {} changed", i)};
  return std::nullopt;
}

// The image returns the PRAM installation's status; without an installation
// it reports an error.
std::optional<Violation> checkBootStatus(EFI_STATUS status, std::span<const TraceRecord> records) {
  std::optional<EFI_STATUS> pramStatus;
  for (const auto &record : records)
    if (const auto *call = std::get_if<FirmwareCall>(&record.event))
      if (call->service == "InstallAcpiTable" && call->subject == "PRAM") pramStatus = call->status;
  if (pramStatus && status != *pramStatus)
    return Violation{"boot status", fmt::format("returned {:#x}, the PRAM installation {:#x}", status, *pramStatus)};
  if (!pramStatus && !EFI_ERROR(status))
    return Violation{"boot status", fmt::format("returned {:#x} without installing the PRAM", status)};
  return std::nullopt;
}

// The firmware saw no call that real firmware would reject: TPL misuse or a
// service called against its contract.
std::optional<Violation> checkFirmwareUse(Platform &platform) {
  if (const auto &misuses = platform.firmware().serviceMisuses(); !misuses.empty())
    return Violation{"firmware service misuse", misuses.front()};
  const auto &tpl = platform.firmware().tplMisuses();
  if (!tpl.empty())
    return Violation{"TPL", fmt::format("{} from TPL {} to {}", tpl.front().service, tpl.front().current,
                                        tpl.front().requested)};
  if (platform.firmware().currentTpl() != TPL_APPLICATION)
    return Violation{"TPL", fmt::format("returned at TPL {}", platform.firmware().currentTpl())};
  return std::nullopt;
}

std::optional<Violation> checkMapped(std::span<const TraceRecord> records) {
  for (const auto &record : records)
    if (const auto *access = std::get_if<PrimitiveAccess>(&record.event); access && access->unmapped)
      return Violation{"unmapped access", fmt::format("{}-bit access at {:#x}", access->width, access->address)};
  return std::nullopt;
}

std::optional<Violation> checkSemaphoreGivenBack(Platform &platform) {
  const std::uint32_t semaphore = platform.machine().powerUnit().value(PowerUnit::kRegPmicBusSemaphore);
  if (semaphore & PowerUnit::kSemaphoreOwned) return Violation{"semaphore", "the driver still owns the PMIC bus"};
  if (semaphore & PowerUnit::kSemaphoreRequest) return Violation{"semaphore", "a request for the PMIC bus is left standing"};
  return std::nullopt;
}

template <typename... Checks>
std::optional<Violation> first(Checks &&...checks) {
  std::optional<Violation> found;
  ((found ? void() : void(found = checks())), ...);
  return found;
}

}  // namespace

std::optional<Violation> checkBoot(Platform &platform, EFI_STATUS status, std::span<const std::uint8_t> hobList,
                                   const VariableStore::Contents &initial, std::span<const TraceRecord> records) {
  return first([&] { return checkPlatformInfo(hobList); }, [&] { return checkPramBase(hobList); },
               [&] { return checkSetupRewrite(platform, initial, records); },
               [&] { return checkBootStatus(status, records); }, [&] { return checkFirmwareUse(platform); },
               [&] { return checkMapped(records); });
}

std::string milliseconds(Nanoseconds time) { return fmt::format("{:.3f} ms", static_cast<double>(time) / 1e6); }

Nanoseconds operationBound(UINT8 pmicType, std::string_view operation) {
  // Variant 2's InitPlatform writes its platform and curve tables one
  // transaction a record, whatever the bus did. With the bus-6 controller's
  // transmit level stuck, every transaction waits out the transmit FIFO
  // (1024 polls of 2 us, with their accesses) and goes on: 1.011 s in all.
  constexpr UINT8 kVariant2 = 2;
  if (pmicType == kVariant2 && operation == "InitPlatform") return 1'100'000'000;
  return kOperationBound;
}

std::optional<Violation> checkOperation(Platform &platform, Nanoseconds duration, Nanoseconds bound,
                                        std::span<const TraceRecord> records) {
  return first(
      [&]() -> std::optional<Violation> {
        if (duration <= bound) return std::nullopt;
        return Violation{"virtual time",
                         fmt::format("{}, over the bound of {}", milliseconds(duration), milliseconds(bound))};
      },
      [&] { return checkFirmwareUse(platform); }, [&] { return checkSemaphoreGivenBack(platform); },
      [&] { return checkMapped(records); });
}

}  // namespace model
