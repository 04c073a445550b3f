// A UEFI application that plays the platform firmware around the driver:
// it reads a scenario from its own volume, leaves the variables, the HOB list
// and the protocols that earlier boot phases and other drivers would have
// left, loads and starts PlatformTablesDxe.efi, reports what the driver did
// and what the firmware now holds, and shuts the machine down, or, when the
// scenario names a kernel, starts Linux on the tables the driver published.
//
// Report, in this order (see console.h for the line format):
//   #H BEGIN
//   #H LOAD_STATUS <status>, #H START_STATUS <status>   (the driver's status)
//   #H SET_VARIABLE ..., #H SET_VARIABLE_CALLS <n>
//   #H SUPPORT_CALL ..., #H SUPPORT_CALLS <n>
//   #H TABLE ... with DATA lines
//   #H VARIABLE ... with DATA lines
//   #H CORRUPTED ...                                    (only with corrupt_table)
//   #H END
//   #H KERNEL_LOAD_STATUS <status>, #H KERNEL_START     (only with linux)
// A failure to set the scenario up is reported as "#H SETUP_ERROR <what> <status>"
// and ends the run before the driver is loaded.
#include "console.h"
#include "hob_list.h"
#include "linux_boot.h"
#include "memory_reservation.h"
#include "platform_protocols_shim.h"
#include "scenario_config.h"
#include "scenario_variables.h"
#include "set_variable_counter.h"
#include "table_corruption.h"
#include "table_dump.h"
#include "volume.h"

namespace {

constexpr const CHAR16 *SCENARIO_FILE = u"\\scenario.cfg";
constexpr const CHAR16 *DRIVER_FILE = u"\\PlatformTablesDxe.efi";
constexpr UINTN SCENARIO_FILE_CAPACITY = 32 * 1024;

char gScenarioText[SCENARIO_FILE_CAPACITY];
Scenario gScenario;

// Everything up to the driver's start; false after a reported setup error.
bool PrepareScenario(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable, EFI_HANDLE *Device) {
  EFI_BOOT_SERVICES *BootServices = SystemTable->BootServices;
  EFI_FILE_PROTOCOL *Root;
  EFI_STATUS Status = OpenOwnVolume(ImageHandle, BootServices, Device, &Root);
  if (EFI_ERROR(Status)) {
    ConsoleSetupError("volume", Status);
    return false;
  }
  UINTN Size = 0;
  Status = ReadWholeFile(Root, SCENARIO_FILE, gScenarioText, sizeof(gScenarioText), &Size);
  Root->Close(Root);
  if (EFI_ERROR(Status)) {
    ConsoleSetupError("scenario_file", Status);
    return false;
  }
  UINTN BadLine = ParseScenario(gScenarioText, Size, gScenario);
  if (BadLine != 0) {
    ConsoleSetupError("scenario_line", BadLine);
    return false;
  }
  if (!ApplyScenarioVariables(SystemTable->RuntimeServices, gScenario)) {
    return false;  // the failing variable is already reported
  }
  Status = InstallScenarioProtocols(BootServices, gScenario);
  if (EFI_ERROR(Status)) {
    ConsoleSetupError("protocols", Status);
    return false;
  }
  if (gScenario.ReserveMemory) {
    Status = ReserveMemoryRange(BootServices, gScenario.ReserveBase, gScenario.ReserveSize);
    if (EFI_ERROR(Status)) {
      ConsoleSetupError("reserve_memory", Status);
      return false;
    }
  }
  return true;
}

// Loads and starts the driver with the scenario's HOB list in place and its
// SetVariable calls counted; the firmware's own state is restored afterwards.
void RunDriver(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable, EFI_HANDLE Device) {
  EFI_BOOT_SERVICES *BootServices = SystemTable->BootServices;
  EFI_HANDLE DriverImage;
  EFI_STATUS Status = LoadImageFromVolume(ImageHandle, BootServices, Device, DRIVER_FILE, &DriverImage);
  ConsoleReport("LOAD_STATUS", Status);
  if (EFI_ERROR(Status)) {
    return;
  }
  Status = InstallScenarioHobList(SystemTable, gScenario);
  if (EFI_ERROR(Status)) {
    ConsoleSetupError("hob_list", Status);
    return;
  }
  Status = StartCountingSetVariable(SystemTable);
  if (EFI_ERROR(Status)) {
    RestoreHobList(SystemTable);
    ConsoleSetupError("set_variable_counter", Status);
    return;
  }
  Status = BootServices->StartImage(DriverImage, nullptr, nullptr);
  StopCountingSetVariable(SystemTable);
  EFI_STATUS RestoreStatus = RestoreHobList(SystemTable);
  ConsoleReport("START_STATUS", Status);
  if (EFI_ERROR(RestoreStatus)) {
    ConsoleSetupError("hob_list_restore", RestoreStatus);
  }
  ReportSetVariableCalls();
  ReportSupportCalls();
  ReportPlatformTables(SystemTable);
  ReportScenarioVariables(SystemTable->RuntimeServices, gScenario);
  // After the report, so that it shows the tables as the driver left them.
  if (gScenario.CorruptTable) {
    CorruptInstalledTable(SystemTable, gScenario.CorruptSignature, gScenario.CorruptOffset);
  }
}

}  // namespace

extern "C" EFI_STATUS EFIAPI HarnessMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  ConsoleInit(SystemTable->ConOut);
  ConsoleBeginLine("BEGIN");
  ConsoleEndLine();
  EFI_HANDLE Device = nullptr;
  const bool Prepared = PrepareScenario(ImageHandle, SystemTable, &Device);
  if (Prepared) {
    RunDriver(ImageHandle, SystemTable, Device);
  }
  ConsoleBeginLine("END");
  ConsoleEndLine();
  if (Prepared && gScenario.Linux) {
    StartLinux(ImageHandle, SystemTable->BootServices, Device, gScenario.KernelPath, gScenario.KernelCommandLine);
  }
  SystemTable->RuntimeServices->ResetSystem(EfiResetShutdown, EFI_SUCCESS, 0, nullptr);
  return EFI_SUCCESS;  // not reached: the machine is off
}
