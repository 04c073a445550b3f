#include "i2c/i2c_register_access.h"

#include "i2c/i2c_transfer.h"
#include "soc/hardware_access.h"
#include "soc/pmic_bus_semaphore.h"
#include "soc/soc_registers.h"

// Settles the semaphore question on every bus, then, on bus 6 when the
// semaphore is needed and nobody in the driver holds it, acquires it.
// Returns TRUE when the transaction must release it afterwards.
static BOOLEAN TakePmicBusForTransaction(UINT8 Bus) {
  BOOLEAN Needed = PmicBusSemaphoreNeeded();
  if (!Needed || Bus != PMIC_I2C_BUS) {
    return FALSE;
  }
  if ((SidebandRead(SIDEBAND_PORT_POWER_UNIT, PU_REG_PMIC_BUS_SEMAPHORE) & PU_PMIC_BUS_OWNED) != 0) {
    return FALSE;  // a caller holds the bus; it releases it
  }
  // A time-out is not looked at: the transaction goes ahead, and the release clears the request.
  (VOID)AcquirePmicBusSemaphore();
  return TRUE;
}

// One register transaction: the register number written with a repeated
// START, then the data byte read into or written from Buffer, with the STOP.
static EFI_STATUS RegisterTransaction(UINT8 Bus, UINT8 SlaveAddress, UINT8 Register, UINT8 *Buffer, BOOLEAN Read) {
  BOOLEAN Acquired = TakePmicBusForTransaction(Bus);
  UINT8 RegisterNumber = Register;
  EFI_STATUS Status = I2cWriteBytes(Bus, SlaveAddress, 1, &RegisterNumber, TRUE, FALSE);
  if (Status == EFI_SUCCESS) {
    Status = Read ? I2cReadBytes(Buffer, TRUE, Buffer + 1) : I2cWriteBytes(Bus, SlaveAddress, 1, Buffer, FALSE, TRUE);
  }
  if (Acquired) {
    ReleasePmicBusSemaphore();
  }
  return Status;
}

EFI_STATUS I2cReadRegister(UINT8 Bus, UINT8 SlaveAddress, UINT8 Register, UINTN Length, UINT8 *Buffer) {
  (VOID)Length;  // exactly one data byte moves
  return RegisterTransaction(Bus, SlaveAddress, Register, Buffer, TRUE);
}

EFI_STATUS I2cWriteRegister(UINT8 Bus, UINT8 SlaveAddress, UINT8 Register, UINTN Length, UINT8 *Buffer) {
  (VOID)Length;  // exactly one data byte moves
  return RegisterTransaction(Bus, SlaveAddress, Register, Buffer, FALSE);
}
