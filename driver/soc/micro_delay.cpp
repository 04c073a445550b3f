// The timer is a 24-bit up-counter at 3.579545 MHz; the conversion uses
// 358/100 ticks per microsecond, slightly more than the true rate, so a delay
// never comes out short. The counter may wrap several times during one delay:
// first the wraps are counted, then the target count is watched.
//
// A broken timer must neither hang a delay nor make it vanish:
// - A port that nothing decodes reads all ones. That is no count (a 24-bit
//   timer reads bits 31..24 as zero, and a 32-bit one shows all ones for a
//   single tick in twenty minutes), so such a reading is skipped: it is not
//   taken as time passing, nor as a wrap.
// - A running timer moves one tick every 279 ns, while one port read takes
//   about a microsecond; even at 100 ns a read it shows at most three equal
//   readings in a row. A count that has not moved over the requested
//   microseconds plus PM_TIMER_STALL_READS reads in a row has stopped: the
//   delay ends there. At about a microsecond a read, a delay on a stopped or
//   absent timer still lasts roughly what was asked, and never for ever.
// - Once a delay has found the timer stopped, the next delays drop the
//   PM_TIMER_STALL_READS margin until a reading moves again: the margin only
//   tells a stopped timer from a running one, and paid on every delay it
//   would make a poll loop of short delays (the PMIC bus semaphore's 3000 x
//   10 us) last several times its length. A delay right after the timer
//   starts again may end a few reads early, once.
#include "soc/micro_delay.h"

#include "soc/hardware_access.h"
#include "soc/soc_registers.h"

#define PM_TIMER_MASK              0xFFFFFF
#define PM_TIMER_WIDTH             24
#define PM_TIMER_TICKS_PER_100_US  358
#define PM_TIMER_NOT_DECODED       0xFFFFFFFF
#define PM_TIMER_STALL_READS       32

MODULE_DATA BOOLEAN mPmTimerStopped = FALSE;

typedef struct {
  UINT64 Stalled;  // readings in a row that showed no progress
  UINT64 Limit;    // that many and the timer is taken as stopped
} TIMER_WATCH;

// Reads the count into *Count; FALSE, leaving *Count alone, for a reading of all ones.
static BOOLEAN ReadPmTimer(UINT32 *Count) {
  const UINT32 Raw = ReadPort32(ACPI_PM_TIMER_PORT);
  if (Raw == PM_TIMER_NOT_DECODED) return FALSE;
  *Count = Raw & PM_TIMER_MASK;
  return TRUE;
}

// Counts a reading that showed no progress; TRUE when the timer is now taken as stopped.
static BOOLEAN TimerStopped(TIMER_WATCH *Watch, BOOLEAN Progress) {
  if (Progress) {
    Watch->Stalled = 0;
    mPmTimerStopped = FALSE;
    return FALSE;
  }
  if (++Watch->Stalled < Watch->Limit) return FALSE;
  mPmTimerStopped = TRUE;
  return TRUE;
}

VOID MicroDelay(UINTN Microseconds) {
  TIMER_WATCH Watch = {0, (UINT64)Microseconds + (mPmTimerStopped ? 0 : PM_TIMER_STALL_READS)};
  if (Watch.Limit < Microseconds) Watch.Limit = ~(UINT64)0;

  UINT32 Start = 0;
  while (!ReadPmTimer(&Start)) {
    if (TimerStopped(&Watch, FALSE)) return;
  }
  UINT64 Ticks = ((UINT64)Microseconds * PM_TIMER_TICKS_PER_100_US) / 100;
  UINT64 End = Ticks + Start + 1;
  UINT64 Wraps = End >> PM_TIMER_WIDTH;
  UINT32 Target = (UINT32)(End & PM_TIMER_MASK);

  // A reading that is not above the previous one means the counter passed
  // 0xFFFFFF; an equal reading counts too, which ends this loop on a stopped timer.
  UINT32 Previous = Start;
  while (Wraps != 0) {
    UINT32 Now = Previous;
    const BOOLEAN Valid = ReadPmTimer(&Now);
    if (TimerStopped(&Watch, Now != Previous ? TRUE : FALSE)) return;
    if (!Valid) continue;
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
    (VOID) ReadPmTimer(&Current);
    if (TimerStopped(&Watch, Current != Previous ? TRUE : FALSE)) return;
  }
}

VOID StartStopwatch(TIMER_STOPWATCH *Watch) {
  Watch->Last = 0;
  Watch->ElapsedTicks = 0;
  (VOID) ReadPmTimer(&Watch->Last);
}

UINT64 StopwatchElapsedMicroseconds(TIMER_STOPWATCH *Watch) {
  UINT32 Now = Watch->Last;
  if (ReadPmTimer(&Now)) {
    Watch->ElapsedTicks += (Now - Watch->Last) & PM_TIMER_MASK;
    Watch->Last = Now;
  }
  return Watch->ElapsedTicks * 100 / PM_TIMER_TICKS_PER_100_US;
}
