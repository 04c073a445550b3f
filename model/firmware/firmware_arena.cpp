#include "model/firmware/firmware_arena.h"

#include <sys/mman.h>

#include <cstring>
#include <stdexcept>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FIRMWARE_ARENA_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FIRMWARE_ARENA_ASAN 1
#endif

#ifdef FIRMWARE_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace model {

FirmwareArena::FirmwareArena(std::size_t size)
    : size_((size + kPageSize - 1) / kPageSize * kPageSize) {
  void *block = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  base_ = static_cast<std::uint8_t *>(block);
  ASAN_POISON_MEMORY_REGION(base_, size_);
}

FirmwareArena::~FirmwareArena() {
  ASAN_UNPOISON_MEMORY_REGION(base_, size_);
  ::munmap(base_, size_);
}

std::span<std::uint8_t> FirmwareArena::allocate(std::size_t size, std::size_t alignment) {
  // Blocks start on a sanitizer granule and keep a red zone of untouchable
  // bytes after their end, as heap blocks do: a read just past a block never
  // lands in the next one.
  constexpr std::size_t kRedZone = 16;
  if (alignment < kRedZone) alignment = kRedZone;
  const std::size_t start = (used_ + alignment - 1) / alignment * alignment;
  if (start > size_ || size > size_ - start) throw std::bad_alloc();
  used_ = start + size + kRedZone;
  std::uint8_t *p = base_ + start;
  ASAN_UNPOISON_MEMORY_REGION(p, size);
  std::memset(p, 0, size);
  return {p, size};
}

}  // namespace model
