#include "soc/pmic_bus_semaphore.h"

#include "soc/hardware_access.h"
#include "soc/micro_delay.h"
#include "soc/soc_registers.h"

#define PMIC_BUS_SEMAPHORE_UNKNOWN 0xFFFFFFFF
// 3000 passes of 10 us: the power unit may hold the bus for up to 30 ms.
#define PMIC_BUS_SEMAPHORE_PASSES   3000
#define PMIC_BUS_SEMAPHORE_POLL_US  10

MODULE_DATA UINT32 mPmicBusSemaphoreNeeded = PMIC_BUS_SEMAPHORE_UNKNOWN;

BOOLEAN PmicBusSemaphoreNeeded(VOID) {
  if (mPmicBusSemaphoreNeeded == PMIC_BUS_SEMAPHORE_UNKNOWN) {
    mPmicBusSemaphoreNeeded =
        SidebandRead(SIDEBAND_PORT_POWER_UNIT, PU_REG_PMIC_BUS_CONFIG) & PU_PMIC_BUS_SEMAPHORE_NEEDED;
  }
  return mPmicBusSemaphoreNeeded != 0 ? TRUE : FALSE;
}

EFI_STATUS AcquirePmicBusSemaphore(VOID) {
  SidebandUpdate(SIDEBAND_PORT_POWER_UNIT, PU_REG_PMIC_BUS_SEMAPHORE, 0, PU_PMIC_BUS_REQUEST);

  for (UINT32 Pass = 1;; Pass++) {
    MicroDelay(PMIC_BUS_SEMAPHORE_POLL_US);
    const UINT32 Value = SidebandRead(SIDEBAND_PORT_POWER_UNIT, PU_REG_PMIC_BUS_SEMAPHORE);
    if (Pass == PMIC_BUS_SEMAPHORE_PASSES) {
      // The last reading is not tested: the request is given up, withdrawn
      // as well as any ownership cleared. A request left standing would be
      // granted later to a driver that no longer waits for it, and the bus
      // would stay owned, lost to the power unit, from then on.
      SidebandWrite(SIDEBAND_PORT_POWER_UNIT, PU_REG_PMIC_BUS_SEMAPHORE,
                    Value & ~(UINT32)(PU_PMIC_BUS_OWNED | PU_PMIC_BUS_REQUEST));
      (VOID)SidebandRead(SIDEBAND_PORT_POWER_UNIT, PU_REG_PMIC_BUS_SEMAPHORE);
      return EFI_TIMEOUT;
    }
    if ((Value & PU_PMIC_BUS_OWNED) != 0) {
      return EFI_SUCCESS;
    }
  }
}

// The request bit is withdrawn as well: a request bit in the reading (one
// that earlier firmware left, or a reading the mailbox garbled) written back
// would be a new request, granted to a driver no longer waiting for it, and
// the power unit would be locked off the bus. After a grant the power unit
// has cleared the request itself, so a healthy release writes the same value.
VOID ReleasePmicBusSemaphore(VOID) {
  SidebandUpdate(SIDEBAND_PORT_POWER_UNIT, PU_REG_PMIC_BUS_SEMAPHORE, PU_PMIC_BUS_OWNED | PU_PMIC_BUS_REQUEST, 0);
}
