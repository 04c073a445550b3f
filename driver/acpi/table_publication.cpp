#include "acpi/table_publication.h"

#include "acpi/platform_variables.h"
#include "acpi/pram_configuration.h"
#include "acpi/table_templates.h"
#include "startup/copy_bytes.h"
#include "startup/firmware_services.h"

MODULE_DATA UINT8 mSetupData[SETUP_DATA_SIZE] = {};

const EFI_GUID mSetupVariableGuid = SETUP_VARIABLE_GUID;
static const EFI_GUID mAcpiTableProtocolGuid = EFI_ACPI_TABLE_PROTOCOL_GUID;
static const EFI_GUID mAcpiSupportProtocolGuid = EFI_ACPI_SUPPORT_PROTOCOL_GUID;

// OEM identification stamped into the LPIT.
static const UINT8 mLpitOemId[6] = {'P', 'E', 'L', 'T', 'R', 'O'};
static const UINT8 mLpitOemTableId[8] = {'O', ' ', 'R', ' ', 'B', ' ', 0, 0};
#define LPIT_OEM_REVISION     5
#define LPIT_CREATOR_ID       ACPI_SIGNATURE_32('M', 'S', 'F', 'T')
#define LPIT_CREATOR_REVISION 0x0100000D

#define ACPI_TABLE_VERSIONS_1_0B_TO_3_0 \
  (EFI_ACPI_TABLE_VERSION_1_0B | EFI_ACPI_TABLE_VERSION_2_0 | EFI_ACPI_TABLE_VERSION_3_0)

static VOID StampLpitOemIdentification() {
  EFI_ACPI_DESCRIPTION_HEADER *Header = &mLpitTemplate.Header;
  CopyBytes(Header->OemId, mLpitOemId, sizeof(mLpitOemId));
  CopyBytes(reinterpret_cast<UINT8 *>(&Header->OemTableId), mLpitOemTableId, sizeof(mLpitOemTableId));
  Header->OemRevision = LPIT_OEM_REVISION;
  Header->CreatorId = LPIT_CREATOR_ID;
  Header->CreatorRevision = LPIT_CREATOR_REVISION;
}

EFI_STATUS PublishPlatformTables(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (VOID) ImageHandle;
  (VOID) SystemTable;
  EFI_ACPI_TABLE_PROTOCOL *AcpiTable = nullptr;
  EFI_ACPI_SUPPORT_PROTOCOL *AcpiSupport = nullptr;
  UINTN TableKey = 0;

  // A failed read (absent, or larger than the buffer) leaves mSetupData all zero.
  UINTN DataSize = SETUP_DATA_SIZE;
  (VOID) ReadVariable(SETUP_VARIABLE_NAME, &mSetupVariableGuid, &DataSize, mSetupData);

  EFI_STATUS TableProtocolStatus = LocateFirmwareProtocol(&mAcpiTableProtocolGuid, reinterpret_cast<VOID **>(&AcpiTable));
  EFI_STATUS SupportProtocolStatus = LocateFirmwareProtocol(&mAcpiSupportProtocolGuid, reinterpret_cast<VOID **>(&AcpiSupport));
  // A protocol that cannot be located is never called through: the tables
  // meant for it are skipped and the others still published.
  // An interface found NULL counts as not found.
  if (EFI_ERROR(TableProtocolStatus)) AcpiTable = nullptr;
  if (EFI_ERROR(SupportProtocolStatus)) AcpiSupport = nullptr;

  StampLpitOemIdentification();

  // No status of the first three publications is looked at: a table the
  // firmware refuses does not keep the later ones from being offered.
  TableKey = 0;
  if (AcpiTable != nullptr) {
    (VOID) AcpiTable->InstallAcpiTable(AcpiTable, &mLpitTemplate, mLpitTemplate.Header.Length, &TableKey);
  }

  TableKey = 0;
  (VOID) UpdatePlatformTable(&mBcfgTemplate.Header);
  if (AcpiSupport != nullptr) {
    (VOID) AcpiSupport->SetAcpiTable(AcpiSupport, &mBcfgTemplate, TRUE, ACPI_TABLE_VERSIONS_1_0B_TO_3_0, &TableKey);
  }

  TableKey = 0;
  if (AcpiSupport != nullptr) {
    (VOID) AcpiSupport->SetAcpiTable(AcpiSupport, &mCsrtTemplate, TRUE, ACPI_TABLE_VERSIONS_1_0B_TO_3_0, &TableKey);
  }

  // Without the table protocol the PRAM is not published, so its hook does
  // not run either: the variables only ever remember a region that was
  // published. The image then reports why nothing could be installed.
  if (AcpiTable == nullptr) return EFI_ERROR(TableProtocolStatus) ? TableProtocolStatus : EFI_NOT_FOUND;

  TableKey = 0;
  (VOID) UpdatePlatformTable(&mPramTemplate.Header);
  return AcpiTable->InstallAcpiTable(AcpiTable, &mPramTemplate, mPramTemplate.Header.Length, &TableKey);
}
