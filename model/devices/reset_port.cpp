/*
 * Keeps the low byte of a write for later reads and traces it.
 */
#include "model/devices/reset_port.h"

namespace model {

void ResetPort::write(std::uint64_t, unsigned, std::uint32_t value) {
  last_ = static_cast<std::uint8_t>(value);
  trace_.record(clock_.now(), ResetRequest{last_});
}

}  // namespace model
