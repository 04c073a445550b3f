// Busy wait on the ACPI power-management timer, the driver's only time base.
#pragma once
#include "uefi/base_types.h"

// Returns once at least Microseconds have passed on the power-management
// timer; MicroDelay(0) waits for the next tick. Reads only the timer port.
VOID MicroDelay(UINTN Microseconds);

// A stopwatch on the same timer, for waits bounded in time as well as in
// passes. It follows the counter across wraps as long as it is read at least
// once per wrap (4.6 s); readings of all ones are skipped. A stopped timer
// shows no time passing, so a wait must keep its pass bound as well.
typedef struct {
  UINT32 Last;          // the count at the last reading
  UINT64 ElapsedTicks;  // ticks counted since the start
} TIMER_STOPWATCH;

VOID StartStopwatch(TIMER_STOPWATCH *Watch);
// Microseconds counted since StartStopwatch, by the same 358/100 ticks per
// microsecond as MicroDelay (so a budget never comes out short).
UINT64 StopwatchElapsedMicroseconds(TIMER_STOPWATCH *Watch);
