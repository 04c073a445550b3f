// A block of plain 32-bit memory-mapped registers: reads give what was last
// written (0 for a register never written), at a window that may follow a
// base register elsewhere. Used for the power-management block and the
// fixed platform registers.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "model/core/address_map.h"

namespace model {

class RegisterBlock final : public MappedDevice {
 public:
  // What the block and its registers are called, for a reader of the trace.
  struct Naming {
    std::string device;
    std::map<std::uint64_t, std::string> registers;
  };
  RegisterBlock(std::function<std::optional<Window>()> window, std::map<std::uint64_t, std::uint32_t> initial,
                Naming naming)
      : window_(std::move(window)), registers_(std::move(initial)), naming_(std::move(naming)) {}

  [[nodiscard]] std::optional<Window> window() const override { return window_(); }
  std::uint32_t read(std::uint64_t offset, unsigned width) override;
  void write(std::uint64_t offset, unsigned width, std::uint32_t value) override;
  [[nodiscard]] AccessTarget describe(std::uint64_t offset) const override;

  // Side interface, by offset in the block.
  [[nodiscard]] std::uint32_t value(std::uint64_t offset) const;
  void set(std::uint64_t offset, std::uint32_t value) { registers_[offset] = value; }

 private:
  std::function<std::optional<Window>()> window_;
  std::map<std::uint64_t, std::uint32_t> registers_;
  Naming naming_;
};

}  // namespace model
