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
  // At least the sanitizer's granule, so that each block starts on one and
  // its slack up to the next block is poisoned on its own.
  if (alignment < 16) alignment = 16;
  const std::size_t start = (used_ + alignment - 1) / alignment * alignment;
  if (start > size_ || size > size_ - start) throw std::bad_alloc();
  used_ = start + size;
  std::uint8_t *p = base_ + start;
  ASAN_UNPOISON_MEMORY_REGION(p, size);
  std::memset(p, 0, size);
  return {p, size};
}

}  // namespace model
