// The common stubs that fill the slots a variant leaves to defaults. They take
// whatever the slot passes, ignore it, touch no hardware and store nothing
// through an out-parameter; they differ only in the slot's result type.
#pragma once
#include "uefi/base_types.h"

// EFI_SUCCESS, or the value 0 in a value slot.
template <typename Result, typename... Arguments>
Result StubSuccess(Arguments...) { return 0; }

// FALSE: a zero byte (register value 0, empty bit set).
template <typename Result, typename... Arguments>
Result StubFalse(Arguments...) { return FALSE; }

template <typename... Arguments>
BOOLEAN StubTrue(Arguments...) { return TRUE; }

inline VOID StubVoid(VOID) {}
