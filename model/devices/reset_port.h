// The platform reset control port 0xCF9. Every write is recorded as a reset
// request; the model does not reset.
#pragma once
#include <cstdint>

#include "model/core/address_map.h"
#include "model/core/trace.h"

namespace model {

inline constexpr std::uint16_t kResetControlPort = 0xCF9;

class ResetPort final : public MappedDevice {
 public:
  ResetPort(const Clock &clock, Trace &trace) : clock_(clock), trace_(trace) {}

  [[nodiscard]] std::optional<Window> window() const override { return Window{kResetControlPort, 1}; }
  std::uint32_t read(std::uint64_t, unsigned) override { return last_; }
  void write(std::uint64_t, unsigned, std::uint32_t value) override;
  [[nodiscard]] AccessTarget describe(std::uint64_t) const override { return {"reset control", ""}; }

 private:
  const Clock &clock_;
  Trace &trace_;
  std::uint8_t last_ = 0;
};

}  // namespace model
