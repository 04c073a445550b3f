/*
 * Each fault-point method takes the next number from a counter of its own kind of event, offers
 * the event to the census through note, and then looks for an injected point with that kind and
 * number. The number is what ties two runs together: a point listed by a counting run strikes the
 * same event in a faulted run if both pass the same events up to it. The counters therefore
 * advance on every call, including calls that list nothing.
 */
#include "model/robustness/fault_plan.h"

#include <fmt/format.h>

namespace model {

std::string kindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::FirmwareCall: return "firmware call fails";
    case FaultKind::I2cAddressNack: return "I2C address NACK";
    case FaultKind::I2cDataNack: return "I2C data NACK";
    case FaultKind::ControllerPollStuck: return "controller poll stuck";
    case FaultKind::SemaphoreNever: return "semaphore never granted";
    case FaultKind::SemaphoreLate: return "semaphore granted late";
    case FaultKind::PmTimerStopped: return "PM timer stopped";
    case FaultKind::SidebandBitFlip: return "sideband bit flipped";
    case FaultKind::ConfigAllOnes: return "config space all ones";
    case FaultKind::I2cWrongByte: return "I2C wrong byte";
    case FaultKind::I2cLateByte: return "I2C late byte";
    case FaultKind::DecodingLost: return "decoding lost between calls";
  }
  return "?";
}

std::string serviceName(FirmwareService service) {
  switch (service) {
    case FirmwareService::GetVariable: return "GetVariable";
    case FirmwareService::SetVariable: return "SetVariable";
    case FirmwareService::LocateProtocol: return "LocateProtocol";
    case FirmwareService::InstallAcpiTable: return "InstallAcpiTable";
    case FirmwareService::SetAcpiTable: return "SetAcpiTable";
  }
  return "?";
}

std::vector<EFI_STATUS> failureStatuses(FirmwareService service) {
  switch (service) {
    case FirmwareService::GetVariable: return {EFI_NOT_FOUND, EFI_DEVICE_ERROR, EFI_BUFFER_TOO_SMALL};
    case FirmwareService::SetVariable: return {EFI_OUT_OF_RESOURCES, EFI_DEVICE_ERROR, EFI_WRITE_PROTECTED};
    case FirmwareService::LocateProtocol: return {EFI_NOT_FOUND};
    case FirmwareService::InstallAcpiTable: return {EFI_OUT_OF_RESOURCES};
    case FirmwareService::SetAcpiTable: return {EFI_OUT_OF_RESOURCES};
  }
  return {};
}

// The status is added for a firmware call only; for a flipped sideband bit, `where` already names
// the bit.
std::string describe(const FaultPoint &point) {
  std::string text = fmt::format("{} #{} ({}, in {})", kindName(point.kind), point.index, point.where, point.operation);
  if (point.kind == FaultKind::FirmwareCall) text += fmt::format(" -> {:#x}", point.status);
  return text;
}

// Gives the first match in injection order. The match is on the exact index, so a fault that lasts
// "from then on" is reported once and its caller has to keep it in force.
const FaultPoint *FaultPlan::hit(FaultKind kind, std::uint64_t index) const {
  for (const auto &point : injected_)
    if (point.kind == kind && point.index == index) return &point;
  return nullptr;
}

void FaultPlan::note(FaultKind kind, std::uint64_t index, std::string where, EFI_STATUS status) {
  if (counting()) census_.push_back({kind, index, status, std::move(where), operation_});
}

std::optional<EFI_STATUS> FaultPlan::firmwareCall(FirmwareService service) {
  const std::uint64_t index = firmwareCalls_++;
  // One call yields a census entry per failure status, all with the same index: a first call to
  // GetVariable lists three points numbered 0.
  for (EFI_STATUS status : failureStatuses(service)) note(FaultKind::FirmwareCall, index, serviceName(service), status);
  if (const FaultPoint *point = hit(FaultKind::FirmwareCall, index)) return point->status;
  return std::nullopt;
}

FaultPlan::I2cSegmentFault FaultPlan::i2cSegment(unsigned bus, std::uint16_t address, bool write) {
  const std::uint64_t index = i2cSegments_++;
  // note tests this too; testing it here spares a run that takes no census the formatting.
  if (counting()) {
    const std::string where = fmt::format("bus {} {:02X} {}", bus, address, write ? "w" : "r");
    note(FaultKind::I2cAddressNack, index, where);
    // A read segment has no byte for the device to acknowledge.
    if (write) note(FaultKind::I2cDataNack, index, where);
  }
  // Reads and writes share one numbering, so after a write and a read the next write is segment 2
  // for both kinds. A data NACK aimed at a read segment does nothing.
  return {hits(FaultKind::I2cAddressNack, index), write && hits(FaultKind::I2cDataNack, index)};
}

bool FaultPlan::controllerPollSticks(unsigned bus, std::uint32_t offset, bool changed) {
  const std::uint64_t index = polls_++;
  // Unchanged polls use up a number without being listed: changed, same, changed gives polls 0, 1
  // and 2, of which the census holds 0 and 2.
  if (changed) note(FaultKind::ControllerPollStuck, index, fmt::format("bus {} register {:#04x}", bus, offset));
  return hits(FaultKind::ControllerPollStuck, index);
}

std::optional<std::optional<Nanoseconds>> FaultPlan::semaphoreRequest() {
  const std::uint64_t index = requests_++;
  note(FaultKind::SemaphoreNever, index, "request");
  note(FaultKind::SemaphoreLate, index, "request");
  // The inner optional is spelled out because a plain std::nullopt would empty the outer one,
  // which means the latency stays as it is. "Never" wins if both kinds strike the same request.
  if (hits(FaultKind::SemaphoreNever, index)) return std::optional<Nanoseconds>{};
  if (hits(FaultKind::SemaphoreLate, index)) return std::optional<Nanoseconds>{kLateGrant};
  return std::nullopt;
}

bool FaultPlan::pmTimerStops(bool firstOfWait) {
  const std::uint64_t index = timerReads_++;
  if (firstOfWait) note(FaultKind::PmTimerStopped, index, "reading");
  return hits(FaultKind::PmTimerStopped, index);
}

std::uint32_t FaultPlan::sidebandAnswer(std::uint32_t reg, bool fresh) {
  constexpr std::uint32_t kSemaphoreRegister = 0x10E;
  const std::uint64_t index = sidebandReads_++;
  const std::vector<std::uint32_t> bits =
      reg == kSemaphoreRegister ? std::vector<std::uint32_t>{0x1, 0x2} : std::vector<std::uint32_t>{0x1};
  if (fresh)
    for (std::uint32_t bit : bits) note(FaultKind::SidebandBitFlip, index, fmt::format("port 4 register {:#x} bit {:#x}", reg, bit), bit);
  std::uint32_t flip = 0;
  // Walks the whole list instead of using hit, so that two points on one answer combine: bits 0x1
  // and 0x2 give a flip of 0x3.
  for (const auto &point : injected_)
    if (point.kind == FaultKind::SidebandBitFlip && point.index == index) flip |= static_cast<std::uint32_t>(point.status);
  return flip;
}

bool FaultPlan::configGoesAway(unsigned bus, std::uint32_t offset) {
  const std::uint64_t index = configReads_++;
  note(FaultKind::ConfigAllOnes, index, fmt::format("bus {} configuration offset {:#04x}", bus, offset));
  return hits(FaultKind::ConfigAllOnes, index);
}

bool FaultPlan::i2cByteWrong(unsigned bus, std::uint16_t address) {
  const std::uint64_t index = i2cBytes_++;
  note(FaultKind::I2cWrongByte, index, fmt::format("bus {} {:02X}", bus, address));
  return hits(FaultKind::I2cWrongByte, index);
}

bool FaultPlan::i2cByteLate(unsigned bus, std::uint16_t address) {
  // Counted apart from i2cByteWrong, so a byte has the same number in both kinds only while both
  // methods are called once for each byte.
  const std::uint64_t index = i2cLateBytes_++;
  note(FaultKind::I2cLateByte, index, fmt::format("bus {} {:02X}", bus, address));
  return hits(FaultKind::I2cLateByte, index);
}

bool FaultPlan::decodingGoesOff(unsigned bus) {
  // Counts controllers asked about, not operations: with two decoding controllers per operation,
  // the second operation's are numbers 2 and 3.
  const std::uint64_t index = decodingChecks_++;
  note(FaultKind::DecodingLost, index, fmt::format("bus {}", bus));
  return hits(FaultKind::DecodingLost, index);
}

}  // namespace model
