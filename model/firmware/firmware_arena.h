// Page-aligned memory for every structure the firmware hands the driver: the
// system table and the service tables, the configuration table, the HOB
// list, the protocol interfaces and the areas they point at. It lies in one
// block of whole pages that never moves, so a CPU emulator can map exactly
// this block for the image and nothing else of the host's memory.
//
// Each allocation is exactly as long as asked and followed by a red zone:
// under AddressSanitizer the bytes between allocations stay poisoned, so a
// read past the end of, say, the HOB list is reported as it would be for a
// heap block of that size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <type_traits>

namespace model {

class FirmwareArena {
 public:
  static constexpr std::size_t kPageSize = 4096;
  static constexpr std::size_t kDefaultSize = 64 * kPageSize;

  explicit FirmwareArena(std::size_t size = kDefaultSize);
  ~FirmwareArena();
  FirmwareArena(const FirmwareArena &) = delete;
  FirmwareArena &operator=(const FirmwareArena &) = delete;

  // `size` zeroed bytes at a multiple of `alignment`; throws std::bad_alloc
  // when the arena is full.
  std::span<std::uint8_t> allocate(std::size_t size, std::size_t alignment = 16);

  // One object of T, value-initialised in the arena. T must be trivially
  // destructible: the arena never runs destructors.
  template <typename T>
  T *make() {
    static_assert(std::is_trivially_destructible_v<T>);
    return new (allocate(sizeof(T), alignof(T)).data()) T{};
  }
  template <typename T>
  std::span<T> makeArray(std::size_t count) {
    static_assert(std::is_trivially_destructible_v<T>);
    T *first = reinterpret_cast<T *>(allocate(sizeof(T) * count, alignof(T)).data());
    for (std::size_t i = 0; i < count; i++) new (first + i) T{};
    return {first, count};
  }

  // The whole block, for mapping.
  [[nodiscard]] std::uint8_t *base() const { return base_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool contains(const void *p) const {
    const auto *b = static_cast<const std::uint8_t *>(p);
    return b >= base_ && b < base_ + size_;
  }

 private:
  std::uint8_t *base_;
  std::size_t size_;
  std::size_t used_ = 0;
};

}  // namespace model
