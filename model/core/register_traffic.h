// One-byte register transactions read back out of the I2C segments of a
// trace: a write segment of register and data byte is a register write; a
// write segment of the register alone followed by a read segment to the same
// device is a register read. Anything else is kept as a raw segment.
#pragma once
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "model/core/trace.h"

namespace model {

struct RegisterAccess {
  unsigned bus;
  std::uint16_t address;
  std::uint8_t reg;
  std::optional<std::uint8_t> value;  // nothing when the data byte never crossed the wire
  bool read;
  bool acked;
  Nanoseconds start;
  Nanoseconds end;
};

std::vector<RegisterAccess> decodeRegisterAccesses(const std::vector<I2cTransaction> &segments);

}  // namespace model
