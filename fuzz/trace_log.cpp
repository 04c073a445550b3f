/*
 * Prints the trace records of one driver operation as indented text under a heading that names it.
 * Claimed primitive accesses are only counted, while an unmapped one is counted and also gets its
 * own line. The closing line gives the count and the time the records span.
 */
#include "fuzz/trace_log.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace fuzz {

void logOperation(std::ostream &out, const std::string &operation, std::span<const model::TraceRecord> records) {
  std::size_t accesses = 0;
  out << "-- " << operation << "\n";
  for (const auto &record : records) {
    std::visit(
        [&](const auto &e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, model::PrimitiveAccess>) {
            accesses++;
            if (e.unmapped) out << fmt::format("  unmapped  {}-bit at {:#x}\n", e.width, e.address);
          } else if constexpr (std::is_same_v<E, model::FirmwareCall>) {
            out << fmt::format("  firmware  {} {} size {} -> {:#x}\n", e.service, e.subject, e.size, e.status);
          } else if constexpr (std::is_same_v<E, model::SidebandMessage>) {
            out << fmt::format("  sideband  port {} {} {:#x} {} {:#010x}\n", e.port, e.write ? "w" : "r", e.reg,
                               e.write ? ":=" : "->", e.value);
          } else if constexpr (std::is_same_v<E, model::I2cTransaction>) {
            out << fmt::format("  i2c       bus {} {:02X} {} [{:02X}] {}\n", e.bus, e.address, e.read ? "r" : "w",
                               fmt::join(e.bytes, " "), e.acked ? "ACK" : "NACK");
          } else if constexpr (std::is_same_v<E, model::BusCollision>) {
            out << fmt::format("  collision bus {} {}..{} ns\n", e.bus, e.start, e.end);
          } else if constexpr (std::is_same_v<E, model::ResetRequest>) {
            out << fmt::format("  reset     {:#04x}\n", e.value);
          }
        },
        record.event);
  }
  // The span runs from the first record's time to the last one's, so a single record gives 0 ns,
  // and a cost charged to the clock after the last record is not in it. An empty span has no front
  // or back to read, hence the test.
  out << fmt::format("  {} primitive accesses, {} ns\n", accesses,
                     records.empty() ? 0 : records.back().time - records.front().time);
}

}  // namespace fuzz
