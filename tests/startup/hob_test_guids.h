// The two GUIDs the HOB walk tests search for and step over.
#pragma once
#include "uefi/base_types.h"

namespace hob_test {

inline constexpr EFI_GUID kWanted = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
inline constexpr EFI_GUID kOther = {0xAABBCCDD, 0xEEFF, 0x0011, {9, 9, 9, 9, 9, 9, 9, 9}};

}  // namespace hob_test
