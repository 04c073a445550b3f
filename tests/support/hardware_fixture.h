// A fixture for driver tests on the hardware model: a booted platform (fresh
// module data, firmware services in place), its trace emptied, and helpers
// that pick the hardware traffic out of the trace. Every test ends by
// demanding that no access went unclaimed and no firmware service was misused.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "model/platform.h"

namespace testing_support {

class HardwareTest : public ::testing::Test {
 protected:
  // Builds and boots the platform; afterwards the trace holds only what the test does.
  void start(model::Scenario scenario = {}) {
    platform_ = std::make_unique<model::Platform>(std::move(scenario));
    platform_->boot();
    trace().clear();
  }

  void TearDown() override {
    if (!platform_) return;
    EXPECT_TRUE(model::unmappedAccesses(trace()).empty()) << "an access no device claimed";
    EXPECT_TRUE(platform_->firmware().serviceMisuses().empty()) << platform_->firmware().serviceMisuses().front();
    EXPECT_TRUE(platform_->firmware().tplMisuses().empty()) << "RaiseTPL or RestoreTPL misused";
  }

  // Lets the buses finish what is still on the wire (a transfer that does not
  // end with a STOP leaves the bus held), so the devices and the trace show it.
  void settle() {
    platform_->clock().advance(1'000'000);
    platform_->machine().catchUp();
  }

  model::Platform &platform() { return *platform_; }
  model::Machine &machine() { return platform_->machine(); }
  model::Trace &trace() { return platform_->trace(); }
  model::Nanoseconds now() { return platform_->clock().now(); }

  std::vector<model::PrimitiveAccess> accesses() const { return platform_->trace().all<model::PrimitiveAccess>(); }
  std::vector<model::SidebandMessage> sideband() const { return platform_->trace().all<model::SidebandMessage>(); }
  std::vector<model::I2cTransaction> i2c() const { return platform_->trace().all<model::I2cTransaction>(); }

  // Memory writes, in order, whose address lies in [base, base + size).
  std::vector<model::PrimitiveAccess> writesIn(std::uint64_t base, std::uint64_t size) const {
    std::vector<model::PrimitiveAccess> out;
    for (const auto &a : accesses())
      if (a.kind == model::AccessKind::MmioWrite && a.address >= base && a.address - base < size) out.push_back(a);
    return out;
  }
  std::size_t count(model::AccessKind kind, std::uint64_t address) const {
    std::size_t n = 0;
    for (const auto &a : accesses()) n += a.kind == kind && a.address == address;
    return n;
  }

 private:
  std::unique_ptr<model::Platform> platform_;
};

// Offset and value of a write, for comparing sequences.
struct RegisterWrite {
  std::uint64_t address;
  std::uint64_t value;
  bool operator==(const RegisterWrite &) const = default;
};

inline std::vector<RegisterWrite> asWrites(const std::vector<model::PrimitiveAccess> &accesses) {
  std::vector<RegisterWrite> out;
  for (const auto &a : accesses) out.push_back({a.address, a.value});
  return out;
}

inline void PrintTo(const RegisterWrite &w, std::ostream *os) {
  *os << std::hex << "{0x" << w.address << ", 0x" << w.value << "}";
}

}  // namespace testing_support
