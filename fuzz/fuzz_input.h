// The bytes of one fuzzed input, read front to back. Past the end every
// read yields zero, so any input decodes to a complete platform.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fuzz {

class FuzzInput {
 public:
  explicit FuzzInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint8_t byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
  std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
  std::uint32_t u32() { return u16() | static_cast<std::uint32_t>(u16()) << 16; }
  bool flag() { return (byte() & 1) != 0; }
  // One of `count` choices.
  unsigned choice(unsigned count) { return byte() % count; }
  std::vector<std::uint8_t> bytes(std::size_t count) {
    std::vector<std::uint8_t> out(count);
    for (auto &b : out) b = byte();
    return out;
  }
  [[nodiscard]] bool exhausted() const { return at_ >= bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace fuzz
