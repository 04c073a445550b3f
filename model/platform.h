// A whole simulated platform: virtual clock, trace, firmware services and the
// SoC's hardware, built from a Scenario. While it is the active platform the
// driver's firmware calls and hardware primitives reach it. Everything the
// driver is handed (tables, HOB list, protocol interfaces, the areas they
// point at) lives in the platform's firmware arena.
#pragma once
#include <memory>
#include <span>
#include <vector>

#include "model/core/clock.h"
#include "model/core/hardware_target.h"
#include "model/core/trace.h"
#include "model/devices/machine.h"
#include "model/firmware/firmware_arena.h"
#include "model/firmware/firmware_model.h"
#include "model/firmware/hob_list_builder.h"
#include "model/scenario.h"
#include "uefi/acpi.h"
#include "uefi/platform_protocols.h"

namespace model {

class Platform {
 public:
  explicit Platform(Scenario scenario = {});
  Platform(const Platform &) = delete;
  Platform &operator=(const Platform &) = delete;

  // Loads a fresh image (every module global at its load value) and calls its
  // entry point with this platform's image handle and system table.
  EFI_STATUS boot();

  [[nodiscard]] const Scenario &scenario() const { return scenario_; }
  Clock &clock() { return clock_; }
  Trace &trace() { return trace_; }
  FirmwareModel &firmware() { return firmware_; }
  Machine &machine() { return machine_; }
  // The NVS area's bytes; empty when the platform has no NVS area protocol.
  [[nodiscard]] std::span<std::uint8_t> nvsArea() const { return nvsArea_; }
  // The platform policy interface's bytes; empty when it has none.
  [[nodiscard]] std::span<std::uint8_t> platformPolicy() const { return platformPolicy_; }
  // Installs the protocol with a new interface holding `area` (or
  // `policyByte`), or uninstalls it, as other firmware could after the boot.
  // An uninstalled interface stays in the arena: a pointer kept to it stays valid.
  void installNvsArea(std::span<const std::uint8_t> area);
  void uninstallNvsArea();
  void installPlatformPolicy(std::uint8_t policyByte);
  void uninstallPlatformPolicy();
  FirmwareArena &arena() { return arena_; }

  // Every host function this platform's firmware hands the driver: the
  // services and the methods of the protocol interfaces.
  [[nodiscard]] std::vector<const void *> firmwareEntryPoints() const;

  // Makes this platform the one the driver's calls reach (done on construction).
  void makeActive();

  // The scenario for booting this platform again: everything as configured,
  // except the variables, which are what this boot left non-volatile.
  [[nodiscard]] Scenario rebootScenario() const;

 private:
  void buildHobList();
  void installProtocols();

  Scenario scenario_;
  FirmwareArena arena_;
  Clock clock_;
  Trace trace_;
  FirmwareModel firmware_;
  Machine machine_;
  HardwareBinding hardwareBinding_;
  std::span<std::uint8_t> nvsArea_;
  std::span<std::uint8_t> platformPolicy_;
  EFI_ACPI_TABLE_PROTOCOL *acpiTableProtocol_ = nullptr;
  EFI_ACPI_SUPPORT_PROTOCOL *acpiSupportProtocol_ = nullptr;
};

}  // namespace model
