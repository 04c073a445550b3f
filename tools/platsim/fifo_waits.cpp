#include "tools/platsim/fifo_waits.h"

namespace platsim {

namespace {

constexpr std::uint64_t kDataCommand = 0x10, kRawInterrupts = 0x34, kClearTxAbort = 0x54, kEnable = 0x6C,
                        kStatus = 0x70, kTxLevel = 0x74;
constexpr std::uint32_t kCmdRead = 0x100;
constexpr std::uint32_t kTxAbort = 0x40;
constexpr std::uint32_t kTxNotFull = 0x02, kRxNotEmpty = 0x08;
// Fewer readings than this in a row are a test, not a wait.
constexpr std::size_t kWaitReadings = 2;

std::size_t extend(std::size_t run, bool lacking) { return lacking ? run + 1 : 0; }

}  // namespace

void FifoWaitWatch::access(unsigned bus, std::uint64_t offset, const model::PrimitiveAccess &a) {
  if (bus >= controllers_.size()) return;
  Controller &c = controllers_[bus];
  const bool read = a.kind == model::AccessKind::MmioRead;
  if (read && offset == kStatus) {
    c.noData = extend(c.noData, (a.value & kRxNotEmpty) == 0);
    c.noRoom = extend(c.noRoom, (a.value & kTxNotFull) == 0);
    return;
  }
  if (read && offset == kTxLevel) {
    c.undrained = extend(c.undrained, a.value != 0);
    return;
  }
  if (read && offset == kRawInterrupts) {
    c.aborted = c.aborted || (a.value & kTxAbort) != 0;
    return;
  }
  // The data register goes on with the transfer: the run ended with what it waited for.
  if (offset == kDataCommand) {
    c = Controller{c.readsQueued};
    if (!read && (a.value & kCmdRead) != 0) c.readsQueued++;
    if (read && c.readsQueued > 0) c.readsQueued--;
    return;
  }
  endRun(c);
  // An abort flushes the FIFOs, and so does disabling the controller.
  if ((read && offset == kClearTxAbort) || (!read && offset == kEnable)) c.readsQueued = 0;
}

// The driver turned to something else while the last readings still lacked
// what it waited for: it gave up. A receive wait lacks data for a read
// command it queued; a transmit wait lacks room, or an empty FIFO.
void FifoWaitWatch::endRun(Controller &c) {
  if (!c.aborted) {
    const bool noData = c.readsQueued > 0 && c.noData >= kWaitReadings;
    if (noData || c.noRoom >= kWaitReadings || c.undrained >= kWaitReadings) timeouts_++;
    if (noData) c.readsQueued = 0;  // the bytes are given up
  }
  c = Controller{c.readsQueued};
}

std::size_t FifoWaitWatch::endCall() {
  for (auto &c : controllers_) endRun(c);
  const std::size_t n = timeouts_;
  timeouts_ = 0;
  return n;
}

}  // namespace platsim
