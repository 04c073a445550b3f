// The hardware semaphore through which the driver and the power unit's own
// firmware share I2C bus 6, held in a power-unit register on the sideband bus.
#pragma once
#include "uefi/base_types.h"

// Power-unit registers (sideband port 4).
#define PU_REG_PMIC_BUS_CONFIG      0x104
#define   PU_PMIC_BUS_SEMAPHORE_NEEDED 0x100  // bit 8: bus 6 transactions must hold the semaphore
#define PU_REG_PMIC_BUS_SEMAPHORE   0x10E
#define   PU_PMIC_BUS_OWNED            0x1  // set while the driver holds the bus
#define   PU_PMIC_BUS_REQUEST          0x2  // set by the driver to ask for the bus

// 0xFFFFFFFF until the first register transaction settles it, then the value
// of bit 8 of register 0x104 (0x100 or 0). Never changes once settled.
extern UINT32 mPmicBusSemaphoreNeeded;

// TRUE when the platform needs the semaphore. Reads register 0x104 once, on
// the first call after load, and remembers the answer.
BOOLEAN PmicBusSemaphoreNeeded(VOID);

// Requests the bus and waits up to 3000 x 10 us for the grant.
// EFI_SUCCESS: the owned bit was seen. EFI_TIMEOUT: it was not; the owned bit
// of the last reading is cleared and written back, and the register is read
// once more.
EFI_STATUS AcquirePmicBusSemaphore(VOID);

// Gives the bus back: clears the owned bit and the request bit, every other
// bit written back as read. Whatever the register answered, the driver then
// neither owns nor asks for the bus.
VOID ReleasePmicBusSemaphore(VOID);
