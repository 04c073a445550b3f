// Device 0:0.0 and its sideband mailbox: control (0xD0), data (0xD4) and
// register-number extension (0xD8). A write of the control register sends
// the message it describes to the unit behind its port:
//   31..24 opcode (6 read, 7 write) | 23..16 port | 15..8 register 7..0 | 7..4 byte enables
// A read message leaves the unit's answer in the data register; a write
// message delivers the data register. Only the bytes whose enables are set
// move: a read gives 0 in the others, a write leaves them as they were.
// Every message is traced.
#pragma once
#include <cstdint>
#include <map>

#include "model/core/clock.h"
#include "model/core/trace.h"
#include "model/devices/pci.h"

namespace model {

// An on-die unit reached over the sideband bus, with 32-bit registers.
class SidebandUnit {
 public:
  virtual std::uint32_t readRegister(std::uint32_t reg) = 0;
  virtual void writeRegister(std::uint32_t reg, std::uint32_t value) = 0;

 protected:
  ~SidebandUnit() = default;
};

class SidebandMailbox final : public PciFunction {
 public:
  SidebandMailbox(const Clock &clock, Trace &trace) : clock_(clock), trace_(trace) {}
  void connect(std::uint8_t port, SidebandUnit &unit) { units_[port] = &unit; }

  std::uint32_t readConfig(std::uint32_t offset) override;
  void writeConfig(std::uint32_t offset, std::uint32_t value) override;
  [[nodiscard]] std::string registerName(std::uint32_t offset) const override;

 private:
  void send(std::uint32_t control);

  const Clock &clock_;
  Trace &trace_;
  std::map<std::uint8_t, SidebandUnit *> units_;
  std::uint32_t control_ = 0;
  std::uint32_t data_ = 0;
  std::uint32_t extension_ = 0;
};

}  // namespace model
