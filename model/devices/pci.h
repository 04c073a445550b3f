// PCI functions in the memory-mapped configuration space (ECAM): bus in
// address bits 27..20, device in 19..15, function in 14..12, register in 11..0.
// A function that is absent, hidden or disabled reads as all ones.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/core/address_map.h"

namespace model {

struct PciLocation {
  std::uint8_t bus;
  std::uint8_t device;
  std::uint8_t function;
  auto operator<=>(const PciLocation &) const = default;
};

class PciFunction {
 public:
  virtual ~PciFunction() = default;
  // Dword-aligned register offsets; narrower accesses take their lanes.
  virtual std::uint32_t readConfig(std::uint32_t offset) = 0;
  virtual void writeConfig(std::uint32_t offset, std::uint32_t value) = 0;
  // Side interface: the name of the register at a dword-aligned offset (empty: none).
  [[nodiscard]] virtual std::string registerName(std::uint32_t offset) const = 0;
};

// The registers of the configuration header that every function has.
std::string headerRegisterName(std::uint32_t offset);

inline constexpr std::uint64_t kEcamBase = 0xE0000000;
inline constexpr std::uint64_t kEcamSize = 0x10000000;  // 256 buses

class ConfigSpace final : public MappedDevice {
 public:
  // `name` says what the function is to a reader of the trace ("I2C controller 0").
  void add(PciLocation location, PciFunction &function, std::string name);

  [[nodiscard]] std::optional<Window> window() const override { return Window{kEcamBase, kEcamSize}; }
  std::uint32_t read(std::uint64_t offset, unsigned width) override;
  void write(std::uint64_t offset, unsigned width, std::uint32_t value) override;
  [[nodiscard]] AccessTarget describe(std::uint64_t offset) const override;

 private:
  struct Slot {
    std::uint32_t key;  // bus, device and function as they stand in address bits 27..12
    PciFunction *function;
    std::string name;
  };
  // The slot of the function the access at `offset` reaches, if any.
  const Slot *find(std::uint64_t offset) const;
  // By key: a handful of functions, searched at every configuration access.
  std::vector<Slot> slots_;
  // Configuration accesses come in runs at one function (the sideband
  // mailbox's three registers at every message): the slot last found.
  mutable const Slot *last_ = nullptr;
};

// Identifier dword the model's functions answer with; the driver only tells
// it apart from all ones.
inline constexpr std::uint32_t kModelPciIdentifier = 0x0F1A0001;

}  // namespace model
