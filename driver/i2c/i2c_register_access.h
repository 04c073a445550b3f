// One-byte register transactions on an I2C bus, the only entry points of the
// I2C master driver that the PMIC operations call.
#pragma once
#include "uefi/base_types.h"

// The bus shared with the power unit, under the PMIC bus semaphore.
#define PMIC_I2C_BUS 6

// Reads register Register of the 7-bit device SlaveAddress on Bus (0 to 6)
// into Buffer[0]: the register number with RESTART, then one read with STOP.
// Exactly one byte moves whatever Length holds. On bus 6, when the platform
// needs it and no caller holds it, the semaphore is held for the transaction.
//   EFI_SUCCESS            the byte arrived
//   EFI_TIMEOUT            the byte did not arrive (Buffer[0] unchanged): a failed read
//   EFI_INVALID_PARAMETER  Bus above 6
//   EFI_NOT_READY          the controller cannot be enabled
//   EFI_DEVICE_ERROR       busy controller, transmit abort, or no room to queue
// On failure Buffer[0] is unchanged.
EFI_STATUS I2cReadRegister(UINT8 Bus, UINT8 SlaveAddress, UINT8 Register, UINTN Length, UINT8 *Buffer);

// Writes Buffer[0] to register Register: the register number with RESTART,
// then the byte with STOP. Statuses and semaphore as for I2cReadRegister.
EFI_STATUS I2cWriteRegister(UINT8 Bus, UINT8 SlaveAddress, UINT8 Register, UINTN Length, UINT8 *Buffer);
