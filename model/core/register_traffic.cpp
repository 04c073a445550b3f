/*
 * Walks the segments once, turning each write segment that has bytes into one register access and
 * folding a matching read segment right after it into the same access.
 */
#include "model/core/register_traffic.h"

namespace model {

std::vector<RegisterAccess> decodeRegisterAccesses(const std::vector<I2cTransaction> &segments) {
  std::vector<RegisterAccess> out;
  for (std::size_t i = 0; i < segments.size(); i++) {
    const I2cTransaction &s = segments[i];
    if (s.read || s.bytes.empty()) continue;
    RegisterAccess access{s.bus, s.address, s.bytes[0], std::nullopt, false, s.acked, s.start, s.end};
    if (s.bytes.size() >= 2) {
      access.value = s.bytes[1];
    } else if (i + 1 < segments.size() && segments[i + 1].read && segments[i + 1].bus == s.bus &&
               segments[i + 1].address == s.address) {
      // Moving the index on consumes the read segment, and the access then ends where that segment
      // does.
      const I2cTransaction &r = segments[++i];
      access.read = true;
      access.acked = s.acked && r.acked;
      if (!r.bytes.empty()) access.value = r.bytes[0];
      access.end = r.end;
    }
    out.push_back(access);
  }
  return out;
}

}  // namespace model
