// The scenario as the runner hands it to the harness: a text file on the
// harness's own volume, one directive per line, fields separated by single
// blanks, numbers and data in hexadecimal without prefix:
//
//   hob_list present|absent
//   platform_info <BoardId> <PmicType>      (omitted: no platform-information HOB)
//   pram_hob <Base>                         (omitted: no persistent-RAM HOB)
//   variable <Name> <Guid> <Attributes> <Data>   write before the run
//   delete <Name> <Guid>                    make sure the variable is absent
//   keep <Name> <Guid>                      leave the stored value (a second boot)
//   acpi_support                            install the Framework ACPI support protocol
//   nvs_area                                install an NVS area protocol
//   platform_policy <Byte>                  install a platform policy, Byte at offset 16
//   reserve_memory <Base> <Size>            allocate that range as reserved memory before the
//                                           driver runs (the persistent RAM the HOB points to)
//   corrupt_table <Signature> <Offset>      after the report, invert one byte of that installed
//                                           table (Signature as four characters, e.g. BCFG)
//   linux <Kernel> <CommandLine>            after the report, start the kernel file with the rest
//                                           of the line as its command line instead of shutting down
//
// Guid in registry form (8-4-4-4-12). Every variable named is reported after the run.
#pragma once
#include "uefi/base_types.h"

enum class VariableAction : UINT8 { Write, Delete, Keep };

constexpr UINTN VARIABLE_NAME_CAPACITY = 64;   // CHAR16s, NUL included
constexpr UINTN VARIABLE_DATA_CAPACITY = 2048;
constexpr UINTN SCENARIO_VARIABLE_CAPACITY = 8;
constexpr UINTN KERNEL_PATH_CAPACITY = 64;       // CHAR16s, NUL included
constexpr UINTN KERNEL_COMMAND_LINE_CAPACITY = 512;

struct ScenarioVariable {
  VariableAction Action;
  CHAR16 Name[VARIABLE_NAME_CAPACITY];
  EFI_GUID Guid;
  UINT32 Attributes;
  UINTN Size;
  UINT8 Data[VARIABLE_DATA_CAPACITY];
};

struct Scenario {
  bool HobListPresent;
  bool PlatformInfoPresent;
  UINT8 BoardId;
  UINT8 PmicType;
  bool PramHobPresent;
  UINT64 PramBase;
  bool AcpiSupport;
  bool NvsArea;
  bool PlatformPolicy;
  UINT8 PolicyByte;
  bool ReserveMemory;
  UINT64 ReserveBase;
  UINT64 ReserveSize;
  bool CorruptTable;
  UINT32 CorruptSignature;
  UINT32 CorruptOffset;
  bool Linux;
  CHAR16 KernelPath[KERNEL_PATH_CAPACITY];
  CHAR16 KernelCommandLine[KERNEL_COMMAND_LINE_CAPACITY];
  UINTN VariableCount;
  ScenarioVariable Variables[SCENARIO_VARIABLE_CAPACITY];
};

// Parses Length bytes of Text into Out (which is cleared first).
// Returns 0 on success, otherwise the 1-based number of the first line it
// could not read; Out is then only partly filled and must not be used.
UINTN ParseScenario(const char *Text, UINTN Length, Scenario &Out);
