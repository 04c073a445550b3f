// Routes each primitive access to the device that decodes its address, lets
// time-driven devices catch up to the moment of the access first, records the
// access and charges its cost to the virtual clock.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "model/core/clock.h"
#include "model/core/hardware_target.h"
#include "model/core/trace.h"

namespace model {

struct Window {
  std::uint64_t base;
  std::uint64_t size;
  [[nodiscard]] bool contains(std::uint64_t address) const { return address >= base && address - base < size; }
};

// Registers of a device in one address space, decoded at a window that may
// move (a BAR written) or vanish (decoding off).
class MappedDevice {
 public:
  virtual ~MappedDevice() = default;
  [[nodiscard]] virtual std::optional<Window> window() const = 0;
  virtual std::uint32_t read(std::uint64_t offset, unsigned width) = 0;
  virtual void write(std::uint64_t offset, unsigned width, std::uint32_t value) = 0;
};

// A device whose state moves with virtual time; brought up to date before
// every access, so what it shows is what it would show at that moment.
class TimedDevice {
 public:
  virtual void advanceTo(Nanoseconds now) = 0;

 protected:
  ~TimedDevice() = default;
};

// Time each primitive access takes, by kind.
struct AccessCosts {
  Nanoseconds mmio = 300;           // memory-mapped device register
  Nanoseconds configuration = 300;  // memory-mapped PCI configuration space
  Nanoseconds port = 1000;          // x86 I/O port
};

class AddressMap final : public HardwareTarget {
 public:
  AddressMap(Clock &clock, Trace &trace);

  // Maps a device; an access to it costs `cost` (or what setCost gives it
  // later). An unclaimed access costs `unclaimedCost` of its space.
  void map(AddressSpace space, MappedDevice &device, Nanoseconds cost = 0);
  void setCost(const MappedDevice &device, Nanoseconds cost);
  void setUnclaimedCost(AddressSpace space, Nanoseconds cost);
  void addTimed(TimedDevice &device) { timed_.push_back(&device); }

  std::uint32_t read(AddressSpace space, unsigned width, std::uint64_t address) override;
  void write(AddressSpace space, unsigned width, std::uint64_t address, std::uint32_t value) override;

  // Brings the time-driven devices up to the clock without an access.
  void catchUp();

 private:
  struct Mapping {
    AddressSpace space;
    MappedDevice *device;
    Nanoseconds cost;
  };
  struct Decoded {
    MappedDevice *device;
    std::uint64_t offset;
    Nanoseconds cost;
  };
  [[nodiscard]] std::optional<Decoded> decode(AddressSpace space, std::uint64_t address) const;
  [[nodiscard]] Nanoseconds unclaimedCost(AddressSpace space) const;

  Clock &clock_;
  Trace &trace_;
  std::vector<Mapping> mappings_;
  std::vector<TimedDevice *> timed_;
  Nanoseconds unclaimedMemoryCost_ = AccessCosts{}.mmio;
  Nanoseconds unclaimedIoCost_ = AccessCosts{}.port;
};

// All ones in the low `width` bits.
constexpr std::uint32_t widthMask(unsigned width) {
  return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
}

}  // namespace model
