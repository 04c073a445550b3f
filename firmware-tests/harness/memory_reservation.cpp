/*
 * Claims a fixed physical range from the firmware's page allocator.
 */
#include "memory_reservation.h"

namespace {

constexpr UINT64 PAGE_SIZE = 4096;

}  // namespace

EFI_STATUS ReserveMemoryRange(EFI_BOOT_SERVICES *BootServices, UINT64 Base, UINT64 Size) {
  EFI_PHYSICAL_ADDRESS Address = Base;
  // Rounds up: 4097 bytes take two pages.
  const UINTN Pages = static_cast<UINTN>((Size + PAGE_SIZE - 1) / PAGE_SIZE);
  return BootServices->AllocatePages(AllocateAddress, EfiReservedMemoryType, Pages, &Address);
}
