#include "soc/soc_stepping.h"

#include "soc/hardware_access.h"
#include "soc/soc_registers.h"

#define SOC_REVISION_STEPPING_MASK 0xFC  // bits 1..0 do not count
#define SOC_REVISION_LATE_STEPPING 0x40  // bit 6: every such revision is stepping 32
#define SOC_STEPPING_LATE          32

UINT32 GetSocStepping(VOID) {
  UINT32 R = ReadMmio8(SOC_REVISION_ADDRESS) & SOC_REVISION_STEPPING_MASK;
  if ((R & SOC_REVISION_LATE_STEPPING) != 0) {
    return SOC_STEPPING_LATE;
  }
  return 8 * ((R >> 4) & 0x3) + 4 * ((R >> 7) & 0x1) + ((R >> 2) & 0x3);
}
