// ACPI description header and generic address structure of the ACPI standard,
// and the two installation interfaces the firmware offers: the UEFI ACPI
// table protocol and the older Framework ACPI support protocol.
#pragma once
#include "uefi/base_types.h"

#pragma pack(push, 1)
// Packing matters for the size, not the offsets: the UINT64 would otherwise round 36 bytes up to
// 40 and shift the table body that follows.
typedef struct {
  UINT32 Signature;
  // Counts the whole table, header included.
  UINT32 Length;
  UINT8  Revision;
  // Makes all Length bytes add up to 0 modulo 256: if the others sum to 0x1234, this is 0xCC. Any
  // later change to the table needs it computed again.
  UINT8  Checksum;
  UINT8  OemId[6];
  UINT64 OemTableId;
  UINT32 OemRevision;
  UINT32 CreatorId;
  UINT32 CreatorRevision;
} EFI_ACPI_DESCRIPTION_HEADER;
static_assert(sizeof(EFI_ACPI_DESCRIPTION_HEADER) == 36);
static_assert(__builtin_offsetof(EFI_ACPI_DESCRIPTION_HEADER, OemId) == 10);
static_assert(__builtin_offsetof(EFI_ACPI_DESCRIPTION_HEADER, OemTableId) == 16);
static_assert(__builtin_offsetof(EFI_ACPI_DESCRIPTION_HEADER, OemRevision) == 24);
static_assert(__builtin_offsetof(EFI_ACPI_DESCRIPTION_HEADER, CreatorId) == 28);
static_assert(__builtin_offsetof(EFI_ACPI_DESCRIPTION_HEADER, CreatorRevision) == 32);

// Without packing, Address would move from offset 4 to 8 and the size would grow to 16.
typedef struct {
  UINT8  AddressSpaceId;
  UINT8  RegisterBitWidth;
  UINT8  RegisterBitOffset;
  // A code, not a byte count: 3 means a 32-bit access, 4 a 64-bit one.
  UINT8  AccessSize;
  UINT64 Address;
} EFI_ACPI_GENERIC_ADDRESS_STRUCTURE;
static_assert(sizeof(EFI_ACPI_GENERIC_ADDRESS_STRUCTURE) == 12);
#pragma pack(pop)

// An AddressSpaceId for which the processor vendor defines the other fields, so Address need not
// be a memory or port address.
#define EFI_ACPI_FUNCTIONAL_FIXED_HARDWARE 0x7F

// Signatures as little-endian u32 values.
#define ACPI_SIGNATURE_32(A, B, C, D) \
  ((UINT32)(A) | ((UINT32)(B) << 8) | ((UINT32)(C) << 16) | ((UINT32)(D) << 24))

// ---- EFI_ACPI_TABLE_PROTOCOL (UEFI) ----
#define EFI_ACPI_TABLE_PROTOCOL_GUID \
  { 0xFFE06BDD, 0x6107, 0x46A6, { 0x7B, 0xB2, 0x5A, 0x9C, 0x7E, 0xC5, 0x27, 0x5C } }

// Declared ahead because the function types below take a pointer to it.
struct EFI_ACPI_TABLE_PROTOCOL;
// TableKey receives the key that UninstallAcpiTable later needs to remove the same table.
typedef EFI_STATUS(EFIAPI *EFI_ACPI_TABLE_INSTALL_ACPI_TABLE)(EFI_ACPI_TABLE_PROTOCOL *This, const VOID *AcpiTableBuffer,
                                                              UINTN AcpiTableBufferSize, UINTN *TableKey);
typedef EFI_STATUS(EFIAPI *EFI_ACPI_TABLE_UNINSTALL_ACPI_TABLE)(EFI_ACPI_TABLE_PROTOCOL *This, UINTN TableKey);
// The firmware supplies this structure, so member order is part of the binary interface.
struct EFI_ACPI_TABLE_PROTOCOL {
  EFI_ACPI_TABLE_INSTALL_ACPI_TABLE   InstallAcpiTable;
  EFI_ACPI_TABLE_UNINSTALL_ACPI_TABLE UninstallAcpiTable;
};

// ---- EFI_ACPI_SUPPORT_PROTOCOL (Framework) ----
#define EFI_ACPI_SUPPORT_PROTOCOL_GUID \
  { 0xDBFF9D55, 0x89B7, 0x46DA, { 0xBD, 0xDF, 0x67, 0x7D, 0x3D, 0xC0, 0x24, 0x1D } }

// Versions are separate bits and can be combined: 2.0 and 3.0 together are 0x0C.
typedef UINT32 EFI_ACPI_TABLE_VERSION;
#define EFI_ACPI_TABLE_VERSION_NONE 0x01
#define EFI_ACPI_TABLE_VERSION_1_0B 0x02
#define EFI_ACPI_TABLE_VERSION_2_0  0x04
#define EFI_ACPI_TABLE_VERSION_3_0  0x08

struct EFI_ACPI_SUPPORT_PROTOCOL;
typedef EFI_STATUS(EFIAPI *EFI_ACPI_GET_ACPI_TABLE)(EFI_ACPI_SUPPORT_PROTOCOL *This, INTN Index, VOID **Table,
                                                    EFI_ACPI_TABLE_VERSION *Version, UINTN *Handle);
// Table NULL removes the table Handle names; Handle 0 on entry adds a new table.
typedef EFI_STATUS(EFIAPI *EFI_ACPI_SET_ACPI_TABLE)(EFI_ACPI_SUPPORT_PROTOCOL *This, VOID *Table, BOOLEAN Checksum,
                                                    EFI_ACPI_TABLE_VERSION Version, UINTN *Handle);
typedef EFI_STATUS(EFIAPI *EFI_ACPI_PUBLISH_TABLES)(EFI_ACPI_SUPPORT_PROTOCOL *This, EFI_ACPI_TABLE_VERSION Version);
// Member order is fixed by the firmware here too. Tables added or removed through SetAcpiTable
// take effect for the operating system once PublishTables is called for their version.
struct EFI_ACPI_SUPPORT_PROTOCOL {
  EFI_ACPI_GET_ACPI_TABLE GetAcpiTable;
  EFI_ACPI_SET_ACPI_TABLE SetAcpiTable;
  EFI_ACPI_PUBLISH_TABLES PublishTables;
};
