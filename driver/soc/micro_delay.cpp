// The timer is a 24-bit up-counter at 3.579545 MHz; the conversion uses
// 358/100 ticks per microsecond, slightly more than the true rate, so a delay
// never comes out short. The counter may wrap several times during one delay:
// first the wraps are counted, then the target count is watched.
#include "soc/micro_delay.h"

#include "soc/hardware_access.h"
#include "soc/soc_registers.h"

#define PM_TIMER_MASK              0xFFFFFF
#define PM_TIMER_WIDTH             24
#define PM_TIMER_TICKS_PER_100_US  358

static UINT32 ReadPmTimer(VOID) { return ReadPort32(ACPI_PM_TIMER_PORT) & PM_TIMER_MASK; }

VOID MicroDelay(UINTN Microseconds) {
  UINT32 Start = ReadPmTimer();
  UINT64 Ticks = ((UINT64)Microseconds * PM_TIMER_TICKS_PER_100_US) / 100;
  UINT64 End = Ticks + Start + 1;
  UINT64 Wraps = End >> PM_TIMER_WIDTH;
  UINT32 Target = (UINT32)(End & PM_TIMER_MASK);

  // A reading that is not above the previous one means the counter passed
  // 0xFFFFFF; an equal reading counts too, which ends this loop on a stopped timer.
  UINT32 Previous = Start;
  while (Wraps != 0) {
    UINT32 Now = ReadPmTimer();
    if (Now <= Previous) {
      Wraps--;
    }
    Previous = Now;
  }

  // Done when the count reaches the target, or when it wraps past it.
  UINT32 Current = Previous;
  for (;;) {
    if (Target <= Current) {
      return;
    }
    if (Previous > Current) {
      return;
    }
    Previous = Current;
    Current = ReadPmTimer();
  }
}
