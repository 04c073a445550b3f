// The guest's memory as the runner mapped it: each block with its
// permissions. A pointer the image hands to the host (a service argument,
// mPmicOps) is checked against it for the whole length the host will use
// before the host touches a byte; the physical address space below 4 GiB is
// no guest memory in this sense, since only the hardware primitives reach it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace model {

struct GuestRegion {
  std::uint64_t begin;
  std::uint64_t size;
  bool writable;
  bool executable;
  std::string name;  // "the image's .text", "the stack", ...
  [[nodiscard]] bool contains(std::uint64_t address) const { return address - begin < size; }
  [[nodiscard]] std::uint64_t end() const { return begin + size; }
};

enum class GuestUse { Read, Write };

class GuestMemory {
 public:
  void add(GuestRegion region) { regions_.push_back(std::move(region)); }

  [[nodiscard]] const GuestRegion *regionOf(std::uint64_t address) const;
  // Nothing when [address, address + length) lies in one block of guest
  // memory that allows `use`; else why not. (Blocks may lie side by side in
  // the host's address space; a buffer that runs from one into the next is
  // still a wild one.)
  [[nodiscard]] std::optional<std::string> problemWith(std::uint64_t address, std::uint64_t length, GuestUse use) const;
  // The characters of the CHAR16 string at `address` before its terminator,
  // which must lie within `maxCharacters` readable characters; else why not.
  struct String16 {
    std::uint64_t characters = 0;
    std::optional<std::string> problem;
  };
  [[nodiscard]] String16 string16(std::uint64_t address, std::uint64_t maxCharacters) const;

 private:
  std::vector<GuestRegion> regions_;
};

}  // namespace model
