// The four platform ACPI tables the driver publishes, as writable module data
// laid out byte for byte as the firmware receives them (packed, little-endian,
// checksum 0: the installation services fill it).
#pragma once
#include "uefi/acpi.h"

#pragma pack(push, 1)

// ---- LPIT: Low Power Idle Table, four native C-state descriptors ----
#define LPIT_DESCRIPTOR_COUNT 4

typedef struct {
  UINT32 Type;                                    // 0: native C-state based
  UINT32 Length;                                  // 56
  UINT16 UniqueId;                                // 0..3 in table order
  UINT16 Reserved;
  UINT32 Flags;                                   // bit 0 disabled, bit 1 no counter: both clear
  EFI_ACPI_GENERIC_ADDRESS_STRUCTURE EntryTrigger;
  UINT32 Residency;                               // microseconds
  UINT32 Latency;                                 // microseconds
  EFI_ACPI_GENERIC_ADDRESS_STRUCTURE ResidencyCounter;
  UINT64 ResidencyCounterFrequency;               // 0: the processor's time-stamp counter
} LPIT_NATIVE_CSTATE_DESCRIPTOR;
static_assert(sizeof(LPIT_NATIVE_CSTATE_DESCRIPTOR) == 56);
static_assert(__builtin_offsetof(LPIT_NATIVE_CSTATE_DESCRIPTOR, EntryTrigger) == 16);
static_assert(__builtin_offsetof(LPIT_NATIVE_CSTATE_DESCRIPTOR, ResidencyCounter) == 36);

typedef struct {
  EFI_ACPI_DESCRIPTION_HEADER Header;
  LPIT_NATIVE_CSTATE_DESCRIPTOR Descriptors[LPIT_DESCRIPTOR_COUNT];
} LPIT_TABLE;
static_assert(sizeof(LPIT_TABLE) == 260);

// ---- BCFG: battery configuration, a body of zero bytes ----
#define BCFG_BODY_SIZE 277

typedef struct {
  EFI_ACPI_DESCRIPTION_HEADER Header;
  UINT8 Body[BCFG_BODY_SIZE];
} BCFG_TABLE;
static_assert(sizeof(BCFG_TABLE) == 313);

// ---- CSRT: Core System Resources Table, two DMA controllers ----
typedef struct {
  UINT32 Length;
  UINT32 VendorId;
  UINT32 SubVendorId;
  UINT16 DeviceId;
  UINT16 SubDeviceId;
  UINT16 Revision;
  UINT16 Reserved;
  UINT32 SharedInfoLength;
} CSRT_RESOURCE_GROUP_HEADER;
static_assert(sizeof(CSRT_RESOURCE_GROUP_HEADER) == 24);

typedef struct {
  UINT16 MajorVersion;
  UINT16 MinorVersion;
  UINT32 MmioBaseLow;
  UINT32 MmioBaseHigh;
  UINT32 GlobalSystemInterrupt;
  UINT8  InterruptPolarity;
  UINT8  InterruptMode;
  UINT8  NumberOfChannels;
  UINT8  DmaAddressWidth;
  UINT16 BaseRequestLine;
  UINT16 NumberOfHandshakeSignals;
  UINT32 MaximumBlockTransferSize;
} CSRT_DMA_SHARED_INFO;
static_assert(sizeof(CSRT_DMA_SHARED_INFO) == 28);

typedef struct {
  UINT32 Length;   // 12
  UINT16 Type;     // 3: DMA
  UINT16 Subtype;  // 1: controller, 0: channel
  UINT32 Uid;      // four ASCII bytes
} CSRT_RESOURCE_DESCRIPTOR;
static_assert(sizeof(CSRT_RESOURCE_DESCRIPTOR) == 12);

#define CSRT_GROUP1_CHANNELS 6
#define CSRT_GROUP2_CHANNELS 8

typedef struct {
  CSRT_RESOURCE_GROUP_HEADER Header;
  CSRT_DMA_SHARED_INFO SharedInfo;
  CSRT_RESOURCE_DESCRIPTOR Controller;
  CSRT_RESOURCE_DESCRIPTOR Channels[CSRT_GROUP1_CHANNELS];
} CSRT_GROUP1;
static_assert(sizeof(CSRT_GROUP1) == 136);

typedef struct {
  CSRT_RESOURCE_GROUP_HEADER Header;
  CSRT_DMA_SHARED_INFO SharedInfo;
  CSRT_RESOURCE_DESCRIPTOR Controller;
  CSRT_RESOURCE_DESCRIPTOR Channels[CSRT_GROUP2_CHANNELS];
} CSRT_GROUP2;
static_assert(sizeof(CSRT_GROUP2) == 160);

typedef struct {
  EFI_ACPI_DESCRIPTION_HEADER Header;
  CSRT_GROUP1 Group1;
  CSRT_GROUP2 Group2;
} CSRT_TABLE;
static_assert(sizeof(CSRT_TABLE) == 332);
static_assert(__builtin_offsetof(CSRT_TABLE, Group2) == 172);

// ---- PRAM: the persistent-RAM region ----
typedef struct {
  EFI_ACPI_DESCRIPTION_HEADER Header;
  UINT64 RegionBase;  // offset 36
  UINT32 RegionSize;  // offset 44, bytes
} PRAM_TABLE;
static_assert(sizeof(PRAM_TABLE) == 48);
static_assert(__builtin_offsetof(PRAM_TABLE, RegionBase) == 36);
static_assert(__builtin_offsetof(PRAM_TABLE, RegionSize) == 44);

#pragma pack(pop)

#define LPIT_SIGNATURE ACPI_SIGNATURE_32('L', 'P', 'I', 'T')
#define BCFG_SIGNATURE ACPI_SIGNATURE_32('B', 'C', 'F', 'G')
#define CSRT_SIGNATURE ACPI_SIGNATURE_32('C', 'S', 'R', 'T')
#define PRAM_SIGNATURE ACPI_SIGNATURE_32('P', 'R', 'A', 'M')
static_assert(PRAM_SIGNATURE == 0x4D415250);

extern LPIT_TABLE mLpitTemplate;
extern BCFG_TABLE mBcfgTemplate;
extern CSRT_TABLE mCsrtTemplate;
extern PRAM_TABLE mPramTemplate;

// Gives the four templates their load values; the driver's start does it
// before anything reads them.
VOID LoadTableTemplates(VOID);
