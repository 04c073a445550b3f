/*
 * Intercepts SetVariable by swapping the pointer in the runtime-services table, passes each call
 * on to the firmware and records the first 16. Starting saves the firmware's pointer and CRC32 in
 * file-level variables that the wrapper and the stop function rely on, so stopping needs an
 * earlier start, and two starts need a stop between them or the wrapper would end up calling
 * itself. The records stay until the next start, so they can be reported after stopping.
 */
#include "set_variable_counter.h"

#include "console.h"

namespace {

constexpr UINTN RECORDED_CALL_CAPACITY = 16;
constexpr UINTN RECORDED_NAME_CAPACITY = 40;  // CHAR16s, NUL included; longer names are cut

struct RecordedCall {
  CHAR16 Name[RECORDED_NAME_CAPACITY];
  EFI_GUID Guid;
  UINT32 Attributes;
  UINTN DataSize;
  EFI_STATUS Status;
};

EFI_SET_VARIABLE gFirmwareSetVariable;
UINT32 gFirmwareCrc;
RecordedCall gCalls[RECORDED_CALL_CAPACITY];
UINTN gCallCount;

EFI_STATUS EFIAPI CountingSetVariable(const CHAR16 *VariableName, const EFI_GUID *VendorGuid, UINT32 Attributes,
                                      UINTN DataSize, const VOID *Data) {
  // The firmware runs first so that its status can be recorded; the caller gets that status
  // unchanged.
  EFI_STATUS Status = gFirmwareSetVariable(VariableName, VendorGuid, Attributes, DataSize, Data);
  if (gCallCount < RECORDED_CALL_CAPACITY) {
    RecordedCall &Call = gCalls[gCallCount];
    UINTN Length = 0;
    if (VariableName != nullptr) {
      // Copies at most 39 characters, which leaves room for the NUL; a null name is recorded as an
      // empty one.
      for (; Length + 1 < RECORDED_NAME_CAPACITY && VariableName[Length] != 0; ++Length) {
        Call.Name[Length] = VariableName[Length];
      }
    }
    Call.Name[Length] = 0;
    Call.Guid = VendorGuid != nullptr ? *VendorGuid : EFI_GUID{};
    Call.Attributes = Attributes;
    Call.DataSize = DataSize;
    Call.Status = Status;
  }
  // Counts beyond the capacity too: after 20 calls the total is 20, while gCalls holds the first
  // 16.
  ++gCallCount;
  return Status;
}

}  // namespace

EFI_STATUS StartCountingSetVariable(EFI_SYSTEM_TABLE *SystemTable) {
  EFI_RUNTIME_SERVICES *RuntimeServices = SystemTable->RuntimeServices;
  gFirmwareSetVariable = RuntimeServices->SetVariable;
  gFirmwareCrc = RuntimeServices->Hdr.CRC32;
  gCallCount = 0;
  RuntimeServices->SetVariable = CountingSetVariable;
  // The CRC32 field lies inside the range being summed, and UEFI defines the checksum with this
  // field taken as zero.
  RuntimeServices->Hdr.CRC32 = 0;
  UINT32 Crc = 0;
  EFI_STATUS Status = SystemTable->BootServices->CalculateCrc32(RuntimeServices, RuntimeServices->Hdr.HeaderSize, &Crc);
  if (EFI_ERROR(Status)) {
    StopCountingSetVariable(SystemTable);
    return Status;
  }
  RuntimeServices->Hdr.CRC32 = Crc;
  return EFI_SUCCESS;
}

void StopCountingSetVariable(EFI_SYSTEM_TABLE *SystemTable) {
  EFI_RUNTIME_SERVICES *RuntimeServices = SystemTable->RuntimeServices;
  RuntimeServices->SetVariable = gFirmwareSetVariable;
  RuntimeServices->Hdr.CRC32 = gFirmwareCrc;
}

void ReportSetVariableCalls() {
  for (UINTN Index = 0; Index < gCallCount && Index < RECORDED_CALL_CAPACITY; ++Index) {
    const RecordedCall &Call = gCalls[Index];
    ConsoleBeginLine("SET_VARIABLE");
    ConsoleText16(Call.Name);
    ConsoleGuid(Call.Guid);
    ConsoleHex(Call.Attributes);
    ConsoleHex(Call.DataSize);
    ConsoleHex(Call.Status);
    ConsoleEndLine();
  }
  ConsoleReport("SET_VARIABLE_CALLS", gCallCount);
}
