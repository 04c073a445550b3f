// Routes each primitive access to the device that decodes its address, lets
// time-driven devices catch up to the moment of the access first, records the
// access and charges its cost to the virtual clock.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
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

// What an access reached, in the words of the hardware, for a reader of the
// trace: the device ("I2C controller 6") and its register there ("status");
// empty for a register the device has no name for.
struct AccessTarget {
  std::string device;
  std::string reg;
};

// Registers of a device in one address space, decoded at a window that may
// move (a BAR written) or vanish (decoding off). A window moves only with
// the state of a WindowSource that the address map watches.
class MappedDevice {
 public:
  virtual ~MappedDevice() = default;
  [[nodiscard]] virtual std::optional<Window> window() const = 0;
  virtual std::uint32_t read(std::uint64_t offset, unsigned width) = 0;
  virtual void write(std::uint64_t offset, unsigned width, std::uint32_t value) = 0;
  // Side interface: what the register at `offset` is.
  [[nodiscard]] virtual AccessTarget describe(std::uint64_t offset) const = 0;
};

// The device that claimed an access and the offset it decoded, as they were
// at the moment of the access (a window may move later); named only when
// the access is printed.
struct AccessClaim {
  const MappedDevice *device;
  std::uint64_t offset;
  [[nodiscard]] AccessTarget describe() const { return device->describe(offset); }
};

class AddressMap;

// State that places devices' windows (a BAR, a decode enable, a base
// register). Whoever changes it calls windowMoved(): the address map that
// watches it decodes afresh from the next access on, and until then keeps
// the routes it worked out, so an access does not ask every device for its
// window.
class WindowSource {
 protected:
  ~WindowSource() = default;
  void windowMoved();

 private:
  friend class AddressMap;
  AddressMap *map_ = nullptr;
};

// A device whose state moves with virtual time; brought up to date before
// every access, so what it shows is what it would show at that moment.
// Between its events it tells the address map how long it stays quiet, and
// the map does not step it before then.
class TimedDevice {
 public:
  virtual void advanceTo(Nanoseconds now) = 0;

 protected:
  ~TimedDevice() = default;
  // Nothing happens in the device by itself before `time`.
  void quietUntil(Nanoseconds time) { quietUntil_ = time; }
  // Something other than time changed the device (an access to its
  // registers): it is stepped again at the next access.
  void wake();

 private:
  friend class AddressMap;
  Nanoseconds quietUntil_ = 0;
  AddressMap *map_ = nullptr;
};

// Time each primitive access takes, by kind.
struct AccessCosts {
  Nanoseconds mmio = 300;           // memory-mapped device register
  Nanoseconds configuration = 300;  // memory-mapped PCI configuration space
  Nanoseconds port = 1000;          // x86 I/O port
};

class AddressMap final : public HardwareTarget {
  friend class TimedDevice;
  friend class WindowSource;

 public:
  AddressMap(Clock &clock, Trace &trace);

  // Maps a device; an access to it costs `cost` (or what setCost gives it
  // later). An unclaimed access costs `unclaimedCost` of its space.
  void map(AddressSpace space, MappedDevice &device, Nanoseconds cost = 0);
  void setCost(const MappedDevice &device, Nanoseconds cost);
  void setUnclaimedCost(AddressSpace space, Nanoseconds cost);
  void addTimed(TimedDevice &device);
  // `source` places the windows of mapped devices: the map decodes afresh
  // whenever it changes.
  void watch(WindowSource &source);

  std::uint32_t read(AddressSpace space, unsigned width, std::uint64_t address) override;
  void write(AddressSpace space, unsigned width, std::uint64_t address, std::uint32_t value) override;
  // Side interface: the device an access at `address` reaches now; nothing when none claims it.
  [[nodiscard]] std::optional<AccessClaim> claim(AddressSpace space, std::uint64_t address) const;

  // Brings the time-driven devices up to the clock without an access. Inline:
  // it runs before every access, and mostly finds every device quiet.
  void catchUp() {
    if (clock_.now() >= earliestWake_) stepTimedDevices();
  }

  // Side interface: the accesses no device claimed since the last clear,
  // counted where they happen, however little of them the trace keeps.
  struct UnmappedTally {
    std::uint64_t count = 0;
    std::optional<PrimitiveAccess> first;
  };
  [[nodiscard]] const UnmappedTally &unmapped() const { return unmapped_; }
  void clearUnmapped() { unmapped_ = {}; }

 private:
  struct Mapping {
    MappedDevice *device;
    Nanoseconds cost;
  };
  // Addresses [low, high) that reach `device`, its window at `base`: the
  // windows of one space, overlaps resolved by precedence.
  struct Route {
    std::uint64_t low;
    std::uint64_t high;
    MappedDevice *device;
    std::uint64_t base;
    Nanoseconds cost;
  };
  struct Space {
    // In the order they were mapped, which is the order of precedence where
    // windows overlap.
    std::vector<Mapping> mappings;
    Nanoseconds unclaimedCost = 0;
    // Worked out from the windows at the first access after they may have moved.
    std::vector<Route> routes;
    bool stale = true;
    const Route *last = nullptr;
  };
  // Accesses come in runs at one device: the route last taken is tried first.
  [[nodiscard]] const Route *decode(AddressSpace which, std::uint64_t address) const {
    Space &space = spaceOf(which);
    if (space.last != nullptr && address >= space.last->low && address < space.last->high) return space.last;
    return search(space, address);
  }
  static const Route *search(Space &space, std::uint64_t address);
  static void route(Space &space);
  void windowsMoved();
  void stepTimedDevices();
  void countUnmapped(const PrimitiveAccess &access);
  // Out of the way of the claimed reads, which are nearly all of them.
  [[gnu::noinline]] std::uint32_t readUnclaimed(AddressSpace space, unsigned width, std::uint64_t address);
  Space &spaceOf(AddressSpace space) const { return space == AddressSpace::Memory ? memory_ : io_; }

  Clock &clock_;
  Trace &trace_;
  // The routes are a cache of the windows, worked out again in a const decode.
  mutable Space memory_;
  mutable Space io_;
  std::vector<TimedDevice *> timed_;
  // The earliest quiet time of the timed devices: before it, no device needs a step.
  Nanoseconds earliestWake_ = 0;
  UnmappedTally unmapped_;
};

// All ones in the low `width` bits.
constexpr std::uint32_t widthMask(unsigned width) {
  return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
}

}  // namespace model
