// Base types of the UEFI standard, written for a freestanding image: no
// header of any C or C++ library is used, on either build.
#pragma once

typedef unsigned char      UINT8;
typedef unsigned short     UINT16;
typedef unsigned int       UINT32;
typedef unsigned long long UINT64;
typedef signed char        INT8;
typedef short              INT16;
typedef int                INT32;
typedef long long          INT64;
typedef UINT64             UINTN;
typedef INT64              INTN;
typedef UINT8              BOOLEAN;
typedef char               CHAR8;
typedef char16_t           CHAR16;  // 16 bits on both builds, unlike wchar_t
typedef void               VOID;

static_assert(sizeof(UINT8) == 1 && sizeof(UINT16) == 2 && sizeof(UINT32) == 4 && sizeof(UINT64) == 8);
static_assert(sizeof(UINTN) == sizeof(void *), "x86-64 only");
static_assert(sizeof(CHAR16) == 2);

#define TRUE  ((BOOLEAN)1)
#define FALSE ((BOOLEAN)0)

// Firmware services use the MS x64 calling convention. The firmware build
// targets Windows, where it is the default; the Linux host build must ask for it.
#if defined(_WIN32)
#define EFIAPI
#else
#define EFIAPI __attribute__((ms_abi))
#endif

// Writable module data of the driver. On the host the model gathers it in one
// section so that every simulated boot can start from the image's load values.
#if defined(__ELF__)
#define MODULE_DATA __attribute__((section("module_data")))
#else
#define MODULE_DATA
#endif

// Constant byte data, read a byte at a time: without it the compiler starts
// every array of 16 bytes or more on a 16-byte boundary, which only pads the
// image.
#define BYTE_DATA __attribute__((aligned(1)))

typedef UINTN  EFI_STATUS;
typedef VOID  *EFI_HANDLE;
typedef VOID  *EFI_EVENT;
typedef UINTN  EFI_TPL;
typedef UINT64 EFI_PHYSICAL_ADDRESS;
typedef UINT64 EFI_VIRTUAL_ADDRESS;

#define EFI_ERROR_BIT 0x8000000000000000ULL
#define EFI_ERROR(Status) (((Status) & EFI_ERROR_BIT) != 0)

#define EFI_SUCCESS               0ULL
#define EFI_LOAD_ERROR            (EFI_ERROR_BIT | 1)
#define EFI_INVALID_PARAMETER     (EFI_ERROR_BIT | 2)
#define EFI_UNSUPPORTED           (EFI_ERROR_BIT | 3)
#define EFI_BAD_BUFFER_SIZE       (EFI_ERROR_BIT | 4)
#define EFI_BUFFER_TOO_SMALL      (EFI_ERROR_BIT | 5)
#define EFI_NOT_READY             (EFI_ERROR_BIT | 6)
#define EFI_DEVICE_ERROR          (EFI_ERROR_BIT | 7)
#define EFI_WRITE_PROTECTED       (EFI_ERROR_BIT | 8)
#define EFI_OUT_OF_RESOURCES      (EFI_ERROR_BIT | 9)
#define EFI_NOT_FOUND             (EFI_ERROR_BIT | 14)
#define EFI_ACCESS_DENIED         (EFI_ERROR_BIT | 15)
#define EFI_TIMEOUT               (EFI_ERROR_BIT | 18)
#define EFI_ALREADY_STARTED       (EFI_ERROR_BIT | 20)
#define EFI_ABORTED               (EFI_ERROR_BIT | 21)
#define EFI_SECURITY_VIOLATION    (EFI_ERROR_BIT | 26)

#define TPL_APPLICATION 4
#define TPL_CALLBACK    8
#define TPL_NOTIFY      16
#define TPL_HIGH_LEVEL  31

// 16 bytes; the first three groups are little-endian in memory.
typedef struct {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8  Data4[8];
} EFI_GUID;
static_assert(sizeof(EFI_GUID) == 16);

typedef struct {
  UINT16 Year;
  UINT8  Month;
  UINT8  Day;
  UINT8  Hour;
  UINT8  Minute;
  UINT8  Second;
  UINT8  Pad1;
  UINT32 Nanosecond;
  INT16  TimeZone;
  UINT8  Daylight;
  UINT8  Pad2;
} EFI_TIME;
static_assert(sizeof(EFI_TIME) == 16);
