// The seam between the driver's hardware primitives and the platform model:
// on the host, ReadMmio8 .. WritePort8 act on the target bound here.
#pragma once
#include <cstdint>

namespace model {

enum class AddressSpace { Memory, Io };

// What the host primitives reach: one access of the given width in bits.
class HardwareTarget {
 public:
  virtual std::uint32_t read(AddressSpace space, unsigned width, std::uint64_t address) = 0;
  virtual void write(AddressSpace space, unsigned width, std::uint64_t address, std::uint32_t value) = 0;

 protected:
  ~HardwareTarget() = default;
};

// Makes a target the destination of the host primitives for the binding's
// lifetime. Bindings may overlap (two platforms alive at once): the newest,
// or the one last made current, is the destination, and when it ends the one
// before it takes over again. A primitive called with no binding aborts.
class HardwareBinding {
 public:
  explicit HardwareBinding(HardwareTarget &target);
  ~HardwareBinding();
  HardwareBinding(const HardwareBinding &) = delete;
  HardwareBinding &operator=(const HardwareBinding &) = delete;

  void makeCurrent();
  [[nodiscard]] HardwareTarget &target() const { return target_; }

 private:
  HardwareTarget &target_;
};

}  // namespace model
