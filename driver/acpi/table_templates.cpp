#include "acpi/table_templates.h"

#include "startup/packed_bytes.h"

// Eight ASCII characters as the little-endian u64 of an OemTableId field.
static constexpr UINT64 AsciiId8(const char (&Text)[9]) {
  UINT64 Value = 0;
  for (int i = 7; i >= 0; i--) Value = (Value << 8) | static_cast<UINT8>(Text[i]);
  return Value;
}

// ---- LPIT ----
#define LPIT_ENTRY_TRIGGER {EFI_ACPI_FUNCTIONAL_FIXED_HARDWARE, 1, 2, 0, 0x64}
#define LPIT_RESIDENCY_COUNTER(Msr) {EFI_ACPI_FUNCTIONAL_FIXED_HARDWARE, 64, 0, 0, (Msr)}
#define LPIT_RESIDENCY_US 15000
#define LPIT_LATENCY_US   5000
#define LPIT_DESCRIPTOR(UniqueId, CounterMsr)                                       \
  {                                                                                 \
    0,                                        /* Type: native C-state */           \
    sizeof(LPIT_NATIVE_CSTATE_DESCRIPTOR),    /* Length */                         \
    (UniqueId),                               /* Unique ID */                      \
    0,                                        /* Reserved */                       \
    0,                                        /* Flags: enabled, counter present */ \
    LPIT_ENTRY_TRIGGER,                       /* Entry Trigger */                  \
    LPIT_RESIDENCY_US,                        /* Residency */                      \
    LPIT_LATENCY_US,                          /* Latency */                        \
    LPIT_RESIDENCY_COUNTER(CounterMsr),       /* Residency Counter (an MSR) */     \
    0                                         /* Residency Counter Frequency */    \
  }

static constexpr LPIT_TABLE mLpitTemplateLoad = {
    {
        LPIT_SIGNATURE,                          // Signature
        sizeof(LPIT_TABLE),                      // Length: 260
        1,                                       // Revision
        0,                                       // Checksum: filled on installation
        {' ', ' ', ' ', ' ', ' ', ' '},          // OemId: stamped before installation
        0,                                       // OemTableId: stamped
        0,                                       // OemRevision: stamped
        0,                                       // CreatorId: stamped
        0,                                       // CreatorRevision: stamped
    },
    {
        // The first state counts in MSR 0x633; the next three in 0x630 to 0x632.
        LPIT_DESCRIPTOR(0, 0x633),
        LPIT_DESCRIPTOR(1, 0x630),
        LPIT_DESCRIPTOR(2, 0x631),
        LPIT_DESCRIPTOR(3, 0x632),
    },
};

// ---- BCFG ----
static constexpr BCFG_TABLE mBcfgTemplateLoad = {
    {
        BCFG_SIGNATURE,                          // Signature
        sizeof(BCFG_TABLE),                      // Length: 313
        1,                                       // Revision
        0,                                       // Checksum
        {'V', 'O', 'R', 'E', 'X', ' '},          // OemId
        AsciiId8("BATTCONF"),                    // OemTableId
        1,                                       // OemRevision
        ACPI_SIGNATURE_32('A', 'C', 'P', 'I'),   // CreatorId
        0,                                       // CreatorRevision
    },
    {},                                          // Body: all zero
};

// ---- CSRT ----
#define CSRT_VENDOR_ID           ACPI_SIGNATURE_32('K', 'A', 'D', 'O')
#define CSRT_DMA_DEVICE_ID       0x9C60
#define CSRT_DMA_MMIO_BASE       0x55AA55AA  // placeholder value the table carries as is
#define CSRT_RESOURCE_TYPE_DMA   3
#define CSRT_DMA_CONTROLLER      1
#define CSRT_DMA_CHANNEL         0
#define CSRT_DESCRIPTOR(Subtype, Uid) {sizeof(CSRT_RESOURCE_DESCRIPTOR), CSRT_RESOURCE_TYPE_DMA, (Subtype), (Uid)}
#define CSRT_CHANNEL(Digit) CSRT_DESCRIPTOR(CSRT_DMA_CHANNEL, ACPI_SIGNATURE_32('C', 'H', 'A', '0' + (Digit)))
#define CSRT_SHARED_INFO(Gsi, Channels, BaseRequestLine)                          \
  {                                                                               \
    1, 0,                 /* version 1.0 */                                       \
    CSRT_DMA_MMIO_BASE, 0, /* MMIO base, low and high */                          \
    (Gsi),                /* global system interrupt */                           \
    2,                    /* interrupt polarity */                                \
    0,                    /* interrupt mode */                                    \
    (Channels),           /* number of channels */                                \
    32,                   /* DMA address width, bits */                           \
    (BaseRequestLine),    /* base request line */                                 \
    16,                   /* number of handshake signals */                       \
    0x1000                /* maximum block transfer size, bytes */                \
  }

static constexpr CSRT_TABLE mCsrtTemplateLoad = {
    {
        CSRT_SIGNATURE,                          // Signature
        sizeof(CSRT_TABLE),                      // Length: 332
        0,                                       // Revision
        0,                                       // Checksum
        {'V', 'O', 'R', 'E', 'X', ' '},          // OemId
        AsciiId8("MERIDUSK"),                    // OemTableId
        5,                                       // OemRevision
        ACPI_SIGNATURE_32('M', 'S', 'F', 'T'),   // CreatorId
        0x0100000D,                              // CreatorRevision
    },
    {
        // Group 1: the DMA controller of the SPI block, six channels.
        {sizeof(CSRT_GROUP1), CSRT_VENDOR_ID, 0, CSRT_DMA_DEVICE_ID, 0, 2, 0, sizeof(CSRT_DMA_SHARED_INFO)},
        CSRT_SHARED_INFO(42, CSRT_GROUP1_CHANNELS, 0),
        CSRT_DESCRIPTOR(CSRT_DMA_CONTROLLER, ACPI_SIGNATURE_32('S', 'P', 'I', ' ')),
        {CSRT_CHANNEL(0), CSRT_CHANNEL(1), CSRT_CHANNEL(2), CSRT_CHANNEL(3), CSRT_CHANNEL(4), CSRT_CHANNEL(5)},
    },
    {
        // Group 2: the DMA controller of the I2C block, eight channels.
        {sizeof(CSRT_GROUP2), CSRT_VENDOR_ID, 0, CSRT_DMA_DEVICE_ID, 0, 3, 0, sizeof(CSRT_DMA_SHARED_INFO)},
        CSRT_SHARED_INFO(43, CSRT_GROUP2_CHANNELS, 16),
        CSRT_DESCRIPTOR(CSRT_DMA_CONTROLLER, ACPI_SIGNATURE_32('I', '2', 'C', ' ')),
        {CSRT_CHANNEL(0), CSRT_CHANNEL(1), CSRT_CHANNEL(2), CSRT_CHANNEL(3), CSRT_CHANNEL(4), CSRT_CHANNEL(5),
         CSRT_CHANNEL(6), CSRT_CHANNEL(7)},
    },
};

// ---- PRAM ----
static constexpr PRAM_TABLE mPramTemplateLoad = {
    {
        PRAM_SIGNATURE,                          // Signature
        sizeof(PRAM_TABLE),                      // Length: 48
        1,                                       // Revision
        0,                                       // Checksum
        {' ', ' ', ' ', ' ', ' ', ' '},          // OemId
        0,                                       // OemTableId
        1,                                       // OemRevision
        0,                                       // CreatorId
        0,                                       // CreatorRevision
    },
    0,                                           // RegionBase: filled from the persistent-RAM HOB
    0,                                           // RegionSize: chosen by the setup byte
};

// The templates themselves: zero at load, filled from their packed load
// values when the driver starts.
MODULE_DATA LPIT_TABLE mLpitTemplate;
MODULE_DATA BCFG_TABLE mBcfgTemplate;
MODULE_DATA CSRT_TABLE mCsrtTemplate;
MODULE_DATA PRAM_TABLE mPramTemplate;

PACKED_LOAD_VALUE(mLpitTemplatePacked, mLpitTemplateLoad);
PACKED_LOAD_VALUE(mBcfgTemplatePacked, mBcfgTemplateLoad);
PACKED_LOAD_VALUE(mCsrtTemplatePacked, mCsrtTemplateLoad);
PACKED_LOAD_VALUE(mPramTemplatePacked, mPramTemplateLoad);

VOID LoadTableTemplates(VOID) {
  UnpackBytes(&mLpitTemplate, sizeof mLpitTemplate, mLpitTemplatePacked.Bytes);
  UnpackBytes(&mBcfgTemplate, sizeof mBcfgTemplate, mBcfgTemplatePacked.Bytes);
  UnpackBytes(&mCsrtTemplate, sizeof mCsrtTemplate, mCsrtTemplatePacked.Bytes);
  UnpackBytes(&mPramTemplate, sizeof mPramTemplate, mPramTemplatePacked.Bytes);
}
