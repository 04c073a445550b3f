#include "platform_protocols_shim.h"

#include "console.h"
#include "uefi/acpi.h"
#include "uefi/platform_protocols.h"

namespace {

const EFI_GUID ACPI_TABLE_GUID = EFI_ACPI_TABLE_PROTOCOL_GUID;
const EFI_GUID ACPI_SUPPORT_GUID = EFI_ACPI_SUPPORT_PROTOCOL_GUID;
const EFI_GUID NVS_AREA_GUID = NVS_AREA_PROTOCOL_GUID;
const EFI_GUID PLATFORM_POLICY_GUID = PLATFORM_POLICY_PROTOCOL_GUID;

constexpr UINTN SUPPORT_CALL_CAPACITY = 8;
constexpr UINTN NVS_AREA_SIZE = 4096;      // zero: no controller base is handed over
constexpr UINTN PLATFORM_POLICY_SIZE = 32;

struct SupportCall {
  UINT32 Signature;
  BOOLEAN Checksum;
  EFI_ACPI_TABLE_VERSION Version;
  EFI_STATUS Status;
};

EFI_ACPI_TABLE_PROTOCOL *gAcpiTable;
SupportCall gSupportCalls[SUPPORT_CALL_CAPACITY];
UINTN gSupportCallCount;
alignas(8) UINT8 gNvsArea[NVS_AREA_SIZE];
NVS_AREA_PROTOCOL gNvsAreaProtocol;
alignas(8) UINT8 gPlatformPolicy[PLATFORM_POLICY_SIZE];

EFI_STATUS EFIAPI SupportGetAcpiTable(EFI_ACPI_SUPPORT_PROTOCOL *, INTN, VOID **, EFI_ACPI_TABLE_VERSION *, UINTN *) {
  return EFI_UNSUPPORTED;  // nothing in this system enumerates tables through the support protocol
}

// Adds a table through the firmware's ACPI table protocol, which copies it and
// always fills its checksum. Removing or replacing a table (Table NULL, or a
// non-zero handle) is not offered. The Version selects nothing here: the
// firmware publishes every installed table in its ACPI 2.0 and later tables.
EFI_STATUS EFIAPI SupportSetAcpiTable(EFI_ACPI_SUPPORT_PROTOCOL *, VOID *Table, BOOLEAN Checksum,
                                      EFI_ACPI_TABLE_VERSION Version, UINTN *Handle) {
  EFI_STATUS Status;
  UINT32 Signature = 0;
  if (Table == nullptr || Handle == nullptr || *Handle != 0) {
    Status = EFI_UNSUPPORTED;
  } else {
    const auto *Header = static_cast<const EFI_ACPI_DESCRIPTION_HEADER *>(Table);
    Signature = Header->Signature;
    UINTN Key = 0;
    Status = gAcpiTable->InstallAcpiTable(gAcpiTable, Table, Header->Length, &Key);
    if (!EFI_ERROR(Status)) {
      *Handle = Key;
    }
  }
  if (gSupportCallCount < SUPPORT_CALL_CAPACITY) {
    gSupportCalls[gSupportCallCount] = {Signature, Checksum, Version, Status};
  }
  ++gSupportCallCount;
  return Status;
}

EFI_STATUS EFIAPI SupportPublishTables(EFI_ACPI_SUPPORT_PROTOCOL *, EFI_ACPI_TABLE_VERSION) {
  return EFI_SUCCESS;  // every table is published as soon as it is installed
}

EFI_ACPI_SUPPORT_PROTOCOL gAcpiSupport = {SupportGetAcpiTable, SupportSetAcpiTable, SupportPublishTables};

EFI_STATUS InstallOnNewHandle(EFI_BOOT_SERVICES *BootServices, const EFI_GUID &Protocol, VOID *Interface) {
  EFI_HANDLE Handle = nullptr;
  return BootServices->InstallProtocolInterface(&Handle, &Protocol, EFI_NATIVE_INTERFACE, Interface);
}

}  // namespace

EFI_STATUS InstallScenarioProtocols(EFI_BOOT_SERVICES *BootServices, const Scenario &Setup) {
  EFI_STATUS Status = EFI_SUCCESS;
  if (Setup.AcpiSupport) {
    Status = BootServices->LocateProtocol(&ACPI_TABLE_GUID, nullptr, reinterpret_cast<VOID **>(&gAcpiTable));
    if (EFI_ERROR(Status)) {
      return EFI_NOT_FOUND;
    }
    Status = InstallOnNewHandle(BootServices, ACPI_SUPPORT_GUID, &gAcpiSupport);
  }
  if (!EFI_ERROR(Status) && Setup.NvsArea) {
    gNvsAreaProtocol.Area = gNvsArea;
    Status = InstallOnNewHandle(BootServices, NVS_AREA_GUID, &gNvsAreaProtocol);
  }
  if (!EFI_ERROR(Status) && Setup.PlatformPolicy) {
    gPlatformPolicy[PLATFORM_POLICY_PMIC_BYTE_OFFSET] = Setup.PolicyByte;
    Status = InstallOnNewHandle(BootServices, PLATFORM_POLICY_GUID, gPlatformPolicy);
  }
  return Status;
}

void ReportSupportCalls() {
  for (UINTN Index = 0; Index < gSupportCallCount && Index < SUPPORT_CALL_CAPACITY; ++Index) {
    const SupportCall &Call = gSupportCalls[Index];
    ConsoleBeginLine("SUPPORT_CALL");
    ConsoleSignature(Call.Signature);
    ConsoleHex(Call.Checksum);
    ConsoleHex(Call.Version);
    ConsoleHex(Call.Status);
    ConsoleEndLine();
  }
  ConsoleReport("SUPPORT_CALLS", gSupportCallCount);
}
