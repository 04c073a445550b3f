// The firmware arena: exact, zeroed, aligned blocks inside one fixed block of
// pages; and the HOB list a platform places there ends where its last HOB
// ends, so that a read past it is caught under AddressSanitizer.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "model/firmware/firmware_arena.h"
#include "model/firmware/guid.h"
#include "model/platform.h"
#include "uefi/hob.h"

namespace {

TEST(FirmwareArena, HandsOutZeroedAlignedBlocksInsideItsPagesUntilFull) {
  model::FirmwareArena arena(2 * model::FirmwareArena::kPageSize);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(arena.base()) % model::FirmwareArena::kPageSize, 0u);
  auto a = arena.allocate(13);
  auto b = arena.allocate(64, 64);
  EXPECT_EQ(a.size(), 13u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.data()) % 64, 0u);
  EXPECT_GE(b.data(), a.data() + a.size());
  EXPECT_TRUE(arena.contains(a.data()) && arena.contains(&b.back()));
  for (auto byte : b) EXPECT_EQ(byte, 0);
  EXPECT_THROW(arena.allocate(2 * model::FirmwareArena::kPageSize), std::bad_alloc);
  EXPECT_NO_THROW(arena.allocate(model::FirmwareArena::kPageSize));
}

// The byte after the end HOB of the default platform's list.
const volatile std::uint8_t *pastHobList(model::Platform &platform) {
  const EFI_SYSTEM_TABLE *st = platform.firmware().systemTable();
  for (UINTN i = 0; i < st->NumberOfTableEntries; i++) {
    if (!model::operator==(st->ConfigurationTable[i].VendorGuid, EFI_GUID(HOB_LIST_GUID))) continue;
    auto *hob = static_cast<const std::uint8_t *>(st->ConfigurationTable[i].VendorTable);
    for (;;) {
      const auto *header = reinterpret_cast<const EFI_HOB_GENERIC_HEADER *>(hob);
      if (header->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST) return hob + header->HobLength;
      hob += header->HobLength;
    }
  }
  return nullptr;
}

TEST(FirmwareArena, TheHobListLiesInTheArenaAtItsExactLength) {
  model::Platform platform;
  const volatile std::uint8_t *end = pastHobList(platform);
  ASSERT_NE(end, nullptr);
  EXPECT_TRUE(platform.arena().contains(const_cast<const std::uint8_t *>(end - 1)));
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_DEATH((void)*end, "AddressSanitizer");
#else
  GTEST_SKIP() << "a read past the list is reported only under AddressSanitizer";
#endif
}

}  // namespace
