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

std::string describe(const FaultPoint &point) {
  std::string text = fmt::format("{} #{} ({}, in {})", kindName(point.kind), point.index, point.where, point.operation);
  if (point.kind == FaultKind::FirmwareCall) text += fmt::format(" -> {:#x}", point.status);
  return text;
}

bool FaultPlan::hits(FaultKind kind, std::uint64_t index) const {
  return injected_ && injected_->kind == kind && injected_->index == index;
}

void FaultPlan::note(FaultKind kind, std::uint64_t index, std::string where, EFI_STATUS status) {
  if (counting()) census_.push_back({kind, index, status, std::move(where), operation_});
}

std::optional<EFI_STATUS> FaultPlan::firmwareCall(FirmwareService service) {
  const std::uint64_t index = firmwareCalls_++;
  for (EFI_STATUS status : failureStatuses(service)) note(FaultKind::FirmwareCall, index, serviceName(service), status);
  if (hits(FaultKind::FirmwareCall, index)) return injected_->status;
  return std::nullopt;
}

FaultPlan::I2cSegmentFault FaultPlan::i2cSegment(unsigned bus, std::uint16_t address, bool write) {
  const std::uint64_t index = i2cSegments_++;
  if (counting()) {
    const std::string where = fmt::format("bus {} {:02X} {}", bus, address, write ? "w" : "r");
    note(FaultKind::I2cAddressNack, index, where);
    // A read segment has no byte for the device to acknowledge.
    if (write) note(FaultKind::I2cDataNack, index, where);
  }
  return {hits(FaultKind::I2cAddressNack, index), write && hits(FaultKind::I2cDataNack, index)};
}

bool FaultPlan::controllerPollSticks(unsigned bus, std::uint32_t offset, bool changed) {
  const std::uint64_t index = polls_++;
  if (changed) note(FaultKind::ControllerPollStuck, index, fmt::format("bus {} register {:#04x}", bus, offset));
  return hits(FaultKind::ControllerPollStuck, index);
}

std::optional<std::optional<Nanoseconds>> FaultPlan::semaphoreRequest() {
  const std::uint64_t index = requests_++;
  note(FaultKind::SemaphoreNever, index, "request");
  note(FaultKind::SemaphoreLate, index, "request");
  if (hits(FaultKind::SemaphoreNever, index)) return std::optional<Nanoseconds>{};
  if (hits(FaultKind::SemaphoreLate, index)) return std::optional<Nanoseconds>{kLateGrant};
  return std::nullopt;
}

bool FaultPlan::pmTimerStops(bool firstOfWait) {
  const std::uint64_t index = timerReads_++;
  if (firstOfWait) note(FaultKind::PmTimerStopped, index, "reading");
  return hits(FaultKind::PmTimerStopped, index);
}

}  // namespace model
