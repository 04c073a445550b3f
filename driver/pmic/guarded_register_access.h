// GuardedRegisterAccess: the access discipline of the PMICs whose bus the
// power unit shares (variants 1 and 2). From SoC stepping 2 on, the power
// unit's own firmware drives bus 6, so every register access, and every
// register table as a whole, is bracketed by taking and giving back the PMIC
// bus semaphore, whichever bus the device sits on. A semaphore that is never
// granted leaves the platform in a state the firmware cannot recover from
// safely: the platform is reset.
//
// Inside the bracket the transactions of i2c_register_access find the bus
// already held and neither take nor give it again.
#pragma once
#include "pmic/register_setting.h"

// From this SoC stepping on, the power unit's firmware shares bus 6.
#define PMIC_BUS_SHARED_FROM_STEPPING 2

// Entry step. At stepping 2 or more: acquires the PMIC bus semaphore; when
// that times out, requests a platform reset through port 0xCF9 (0x02, then
// 0x0E) and returns without waiting for it, so that the caller's transaction
// still follows if the reset does not take effect. At stepping 0 or 1: no
// access but the stepping read.
VOID BeginGuardedRegisterAccess(VOID);

// Exit step. At stepping 2 or more: clears the owned bit of the semaphore,
// also when the entry step's acquisition timed out (every transaction has
// left the wire by then). Otherwise nothing but the stepping read.
VOID EndGuardedRegisterAccess(VOID);

// One register read with no guard of its own, for use inside a bracket. The
// byte read; 0 when the data byte never arrived; 0xFF when the transaction
// failed.
UINT8 UnguardedReadRegister(UINT8 Bus, UINT8 Address, UINT8 Register);

// One register write with no guard of its own. The transaction's status is
// not looked at: always EFI_SUCCESS.
EFI_STATUS UnguardedWriteRegister(UINT8 Bus, UINT8 Address, UINT8 Register, UINT8 Value);

// UnguardedReadRegister and UnguardedWriteRegister inside one bracket each.
UINT8 GuardedReadRegister(UINT8 Bus, UINT8 Address, UINT8 Register);
EFI_STATUS GuardedWriteRegister(UINT8 Bus, UINT8 Address, UINT8 Register, UINT8 Value);
// GuardedReadRegister that also reports the transaction's status, for the
// waits that must end when the device does not answer. *Byte holds the byte
// read on success, 0 when the data byte never arrived.
EFI_STATUS GuardedReadRegisterChecked(UINT8 Bus, UINT8 Address, UINT8 Register, UINT8 *Byte);

// Applies Count records, in table order, inside one bracket around the whole
// table (entered and left also when Count is 0). Read and Write are the
// device's unguarded accessors. Always EFI_SUCCESS.
EFI_STATUS GuardedApplyRegisterTable(const REGISTER_SETTING *Table, UINT32 Count, PMIC_REGISTER_READ Read,
                                     PMIC_REGISTER_WRITE Write);
// The same for a table of packed records.
EFI_STATUS GuardedApplyPackedRegisterTable(const PACKED_REGISTER_SETTING *Table, UINT32 Count,
                                           PMIC_REGISTER_READ Read, PMIC_REGISTER_WRITE Write);
