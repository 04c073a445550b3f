// Busy wait on the ACPI power-management timer, the driver's only time base.
#pragma once
#include "uefi/base_types.h"

// Returns once at least Microseconds have passed on the power-management
// timer; MicroDelay(0) waits for the next tick. Reads only the timer port.
VOID MicroDelay(UINTN Microseconds);
