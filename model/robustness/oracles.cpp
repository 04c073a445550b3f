#include "model/robustness/oracles.h"

#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "acpi/platform_variables.h"
#include "acpi/table_templates.h"
#include "startup/module_globals.h"
#include "model/robustness/board_steps.h"
#include "model/robustness/hob_walk.h"
#include "model/robustness/result_oracle.h"
#include "model/robustness/semaphore_traffic.h"
#include "model/robustness/variable_rules.h"
#include "startup/platform_info.h"

namespace model {

namespace {

constexpr std::size_t kGuidHobHeader = sizeof(EFI_HOB_GUID_TYPE);

// The platform information the constructor kept and the region the PRAM
// table carries come from the first HOB of their name that the walk
// reaches, and from nothing else.
std::optional<Violation> checkHobChoice(std::span<const std::uint8_t> list, const ExpectedPram &expected) {
  static const EFI_GUID platformInfoGuid = PLATFORM_INFO_HOB_GUID;
  const auto info =
      firstGuidHobHolding(list, platformInfoGuid, __builtin_offsetof(PLATFORM_INFO, PmicType) + 1);
  const void *wanted = info ? list.data() + info->offset + kGuidHobHeader : nullptr;
  if (mPlatformInfo != wanted)
    return Violation{"HOB walk", "the platform information kept is not the first platform-information HOB's"};
  if (mPramTemplate.RegionBase != expected.base || mPramTemplate.RegionSize != expected.size)
    return Violation{"HOB walk", fmt::format("PRAM table carries base {:#x} size {:#x}, the rules give {:#x} {:#x}",
                                             static_cast<std::uint64_t>(mPramTemplate.RegionBase),
                                             static_cast<std::uint32_t>(mPramTemplate.RegionSize), expected.base,
                                             expected.size)};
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

// Counted by the address map where the access happened, however little of
// the operation the trace keeps.
std::optional<Violation> checkMapped(Platform &platform) {
  const auto &tally = platform.machine().addressMap().unmapped();
  if (tally.count == 0) return std::nullopt;
  return Violation{"unmapped access", fmt::format("{} unmapped accesses, the first a {}-bit access at {:#x}", tally.count,
                                                  tally.first->width, tally.first->address)};
}

template <typename... Checks>
std::optional<Violation> first(Checks &&...checks) {
  std::optional<Violation> found;
  ((found ? void() : void(found = checks())), ...);
  return found;
}

}  // namespace

std::optional<Violation> checkBoot(Platform &platform, EFI_STATUS status, std::span<const std::uint8_t> hobList,
                                   std::span<const TraceRecord> records) {
  ExpectedPram expected;
  return first([&] { return checkVariableWrites(records, hobList, expected); },
               [&] { return checkHobChoice(hobList, expected); }, [&] { return checkBootStatus(status, records); },
               [&] { return checkFirmwareUse(platform); }, [&] { return checkMapped(platform); });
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
                                        const OperationEvidence &evidence) {
  PowerUnit &unit = platform.machine().powerUnit();
  // A segment that began before the call is an earlier call's, however late it ended.
  std::vector<I2cTransaction> own;
  for (const auto &segment : evidence.wire)
    if (segment.start >= evidence.begin) own.push_back(segment);
  constexpr UINT8 kVariant3 = 3;
  return first(
      [&]() -> std::optional<Violation> {
        if (duration <= bound) return std::nullopt;
        return Violation{"virtual time",
                         fmt::format("{}, over the bound of {}", milliseconds(duration), milliseconds(bound))};
      },
      [&] { return checkFirmwareUse(platform); },
      [&] { return checkSemaphoreGivenBack(unit, evidence.semaphoreBeforeBoot); },
      [&] { return checkBusOwnership(unit, evidence.wire, evidence.semaphoreReadings); }, [&] { return checkMapped(platform); },
      [&]() -> std::optional<Violation> {
        if (mPmicType != kVariant3 || evidence.operation != "InitPlatform") return std::nullopt;
        return checkBoardSteps(evidence.hobList, own);
      },
      [&]() -> std::optional<Violation> {
        if (evidence.outcome == nullptr || !evidence.madeAccesses) return std::nullopt;
        const OutValues passedIn = evidence.call != nullptr ? outsPassedIn(*evidence.call) : OutValues{};
        return checkResult(evidence.operation, *evidence.outcome, passedIn, mPmicType, own, evidence.bytesTaken,
                           evidence.emptyReads, evidence.controllerGoneReads);
      });
}

}  // namespace model
