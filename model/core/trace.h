// The record of everything the driver did on the platform, in order: every
// primitive access, every decoded sideband message and I2C transaction, and
// every firmware call. Tests assert on it; the simulator prints it.
#pragma once
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "model/core/clock.h"

namespace model {

enum class AccessKind { MmioRead, MmioWrite, PortIn, PortOut };

struct PrimitiveAccess {
  AccessKind kind;
  unsigned width;  // bits: 8, 16 or 32
  std::uint64_t address;
  std::uint64_t value;
  bool unmapped = false;  // no device claimed the access
};

// One message on the sideband bus, decoded at its control write.
struct SidebandMessage {
  std::uint8_t port;
  std::uint32_t reg;
  std::uint32_t value;
  bool write;
  // The mailbox words of the message: the control word that sent it, the
  // data register after it (the answer of a read), the extension register.
  std::uint32_t control = 0;
  std::uint32_t data = 0;
  std::uint32_t extension = 0;
};

// One addressed segment on an I2C bus: from its START or repeated START to
// the next repeated START or the STOP.
struct I2cTransaction {
  unsigned bus;
  std::uint16_t address;  // 7-bit device address (10-bit when the master addressed one)
  bool read;
  std::vector<std::uint8_t> bytes;  // every byte that crossed the wire after the address
  bool acked;             // false: the address or a written byte was not acknowledged
  Nanoseconds start;
  Nanoseconds end;  bool tenBit = false;    // the master sent a 10-bit address
};

// A driver transaction on a bus while another master (the power unit's own
// firmware on bus 6) was using it.
struct BusCollision {
  unsigned bus;
  Nanoseconds start;  // the driver's transaction
  Nanoseconds end;
};

// A write to the platform reset control port.
struct ResetRequest {
  std::uint8_t value;
};

struct FirmwareCall {
  std::string service;  // "GetVariable", "LocateProtocol", "InstallAcpiTable", ...
  std::string subject;  // variable name, protocol name or GUID, table signature
  std::uint64_t size;   // data size or table length where the call has one
  std::uint64_t status; // EFI_STATUS returned
  // A variable service's vendor GUID (registry form), the attributes a
  // SetVariable passed, and the bytes it wrote or a successful GetVariable
  // returned; empty for other services.
  std::string guid = {};
  std::uint32_t attributes = 0;
  std::vector<std::uint8_t> data = {};
};

using TraceEvent =
    std::variant<PrimitiveAccess, SidebandMessage, I2cTransaction, BusCollision, ResetRequest, FirmwareCall>;

struct TraceRecord {
  // From any one event, built in place (clang 14 has no parenthesised
  // aggregate initialisation for emplace_back).
  template <typename Event>
  TraceRecord(Nanoseconds at, Event &&e) : time(at), event(std::forward<Event>(e)) {}

  Nanoseconds time;
  TraceEvent event;
};

// Receives every record as it is made, before the trace decides whether to
// keep it: a run too long to hold in memory is written out and summarised
// record by record.
class TraceListener {
 public:
  virtual ~TraceListener() = default;
  virtual void onRecord(const TraceRecord &record) = 0;
  // A record of an access not kept, the commonest kind, handed on as the
  // access alone: a listener that needs no record for it builds none.
  virtual void onAccess(Nanoseconds time, const PrimitiveAccess &access) = 0;
};

class Trace {
 public:
  // Builds the record in place: an access is recorded at every primitive
  // call, so it must not pass through a temporary variant. A kept record is
  // handed on from where it is kept; an access not kept goes on as it is,
  // without a record (one is made at every primitive call).
  template <typename Event>
  void record(Nanoseconds time, Event &&event) {
    if (records_.size() < limit_) {
      keep(time, std::forward<Event>(event));
      return;
    }
    dropped_++;
    if (listener_ == nullptr) return;
    if constexpr (std::is_same_v<std::decay_t<Event>, PrimitiveAccess>) {
      listener_->onAccess(time, event);
    } else {
      listener_->onRecord(TraceRecord(time, std::forward<Event>(event)));
    }
  }
  [[nodiscard]] const std::vector<TraceRecord> &records() const { return records_; }
  void clear() {
    records_.clear();
    dropped_ = 0;
  }

  // Keeps at most `limit` records and only counts the ones after them, so a
  // long fuzzed or fault-injected run stays bounded in memory and time; 0 is
  // a counting sink. Unbounded unless set.
  void setLimit(std::size_t limit) { limit_ = limit; }
  // Hands every record from now on to `listener` (nullptr: to nobody).
  void setListener(TraceListener *listener) { listener_ = listener; }
  // The records not kept since the last clear.
  [[nodiscard]] std::uint64_t dropped() const { return dropped_; }

  // All events of one kind, in order.
  template <typename Event>
  [[nodiscard]] std::vector<Event> all() const {
    std::vector<Event> out;
    for (const auto &r : records_)
      if (const auto *e = std::get_if<Event>(&r.event)) out.push_back(*e);
    return out;
  }

 private:
  static constexpr std::size_t kInitialCapacity = 1 << 16;
  // The first record makes room for a typical run, or for the limit where
  // that is less: growing the list moves every record, and a run records one
  // at every access; a platform built for a short run (a fuzzed input)
  // allocates only what its limit lets it keep.
  void makeRoom() {
    if (records_.capacity() == 0) records_.reserve(std::min(limit_, kInitialCapacity));
  }
  template <typename Event>
  [[gnu::noinline]] void keep(Nanoseconds time, Event &&event) {
    makeRoom();
    const TraceRecord &kept = records_.emplace_back(time, std::forward<Event>(event));
    if (listener_ != nullptr) listener_->onRecord(kept);
  }
  std::vector<TraceRecord> records_;
  std::size_t limit_ = SIZE_MAX;
  std::uint64_t dropped_ = 0;
  TraceListener *listener_ = nullptr;
};

// Every primitive access that no device claimed, in order; a test demands
// that it be empty.
inline std::vector<PrimitiveAccess> unmappedAccesses(const Trace &trace) {
  std::vector<PrimitiveAccess> out;
  for (const auto &access : trace.all<PrimitiveAccess>())
    if (access.unmapped) out.push_back(access);
  return out;
}

}  // namespace model
