/*
 * Wraps single PMIC register transactions and whole register tables in a bracket that holds the
 * bus semaphore on steppings where the bus is shared. The guarded calls open the bracket, run the
 * I2C work and close it whatever the outcome, so the semaphore is given back on failure too. The
 * table calls take the caller's accessors and hold one bracket across the records.
 */
#include "pmic/guarded_register_access.h"

#include "i2c/i2c_register_access.h"
#include "soc/hardware_access.h"
#include "soc/pmic_bus_semaphore.h"
#include "soc/soc_registers.h"
#include "soc/soc_stepping.h"

// Reset control port: a system reset request, then the same with the reset bit.
#define RESET_CONTROL_SYSTEM_RESET 0x02
#define RESET_CONTROL_DO_RESET     0x0E

#define GUARDED_FAILED_READ 0xFF

static BOOLEAN BusIsShared(VOID) { return GetSocStepping() >= PMIC_BUS_SHARED_FROM_STEPPING ? TRUE : FALSE; }

VOID BeginGuardedRegisterAccess(VOID) {
  if (!BusIsShared()) return;
  // Only EFI_TIMEOUT leads to the reset; with another status the caller's transaction simply goes
  // ahead.
  if (AcquirePmicBusSemaphore() == EFI_TIMEOUT) {
    WritePort8(RESET_CONTROL_PORT, RESET_CONTROL_SYSTEM_RESET);
    WritePort8(RESET_CONTROL_PORT, RESET_CONTROL_DO_RESET);
  }
}

VOID EndGuardedRegisterAccess(VOID) {
  if (!BusIsShared()) return;
  ReleasePmicBusSemaphore();
}

UINT8 UnguardedReadRegister(UINT8 Bus, UINT8 Address, UINT8 Register) {
  // Starts at 0 because a transaction can succeed without its data byte arriving; the caller then
  // gets 0, not stack contents.
  UINT8 Byte = 0;
  if (I2cReadRegister(Bus, Address, Register, 1, &Byte) != EFI_SUCCESS) return GUARDED_FAILED_READ;
  return Byte;
}

EFI_STATUS UnguardedWriteRegister(UINT8 Bus, UINT8 Address, UINT8 Register, UINT8 Value) {
  (VOID) I2cWriteRegister(Bus, Address, Register, 1, &Value);
  return EFI_SUCCESS;
}

UINT8 GuardedReadRegister(UINT8 Bus, UINT8 Address, UINT8 Register) {
  UINT8 Byte = 0;
  return GuardedReadRegisterChecked(Bus, Address, Register, &Byte) == EFI_SUCCESS ? Byte : (UINT8)GUARDED_FAILED_READ;
}

EFI_STATUS GuardedReadRegisterChecked(UINT8 Bus, UINT8 Address, UINT8 Register, UINT8 *Byte) {
  BeginGuardedRegisterAccess();
  const EFI_STATUS Status = I2cReadRegister(Bus, Address, Register, 1, Byte);
  EndGuardedRegisterAccess();
  return Status;
}

EFI_STATUS GuardedWriteRegister(UINT8 Bus, UINT8 Address, UINT8 Register, UINT8 Value) {
  BeginGuardedRegisterAccess();
  (VOID) UnguardedWriteRegister(Bus, Address, Register, Value);
  EndGuardedRegisterAccess();
  return EFI_SUCCESS;
}

EFI_STATUS GuardedApplyRegisterTable(const REGISTER_SETTING *Table, UINT32 Count, PMIC_REGISTER_READ Read,
                                     PMIC_REGISTER_WRITE Write) {
  // Read and Write must not open a bracket themselves: the first inner exit would release the
  // semaphore while later records still need it.
  BeginGuardedRegisterAccess();
  (VOID) ApplyRegisterSettings(Table, Count, Read, Write);
  EndGuardedRegisterAccess();
  return EFI_SUCCESS;
}

EFI_STATUS GuardedApplyPackedRegisterTable(const PACKED_REGISTER_SETTING *Table, UINT32 Count,
                                           PMIC_REGISTER_READ Read, PMIC_REGISTER_WRITE Write) {
  BeginGuardedRegisterAccess();
  (VOID) ApplyPackedRegisterSettings(Table, Count, Read, Write);
  EndGuardedRegisterAccess();
  return EFI_SUCCESS;
}
