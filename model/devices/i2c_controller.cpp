/*
 * Turns register accesses into queued commands and enable changes, and plays the queue on the bus
 * as timed phases. Writes to the data register fill tx_; advanceTo then lets beginNext leave a
 * waiting state and finishPhase act on the bus when a phase's time is up. Phase ends are computed
 * from now_, the engine's own time, so register accesses and reconfigure first call stateChanged
 * to bring it up to the clock. Received bytes wait in rx_ until the data register is read.
 */
#include "model/devices/i2c_controller.h"

#include <utility>

#include <algorithm>
#include <limits>

namespace model {
namespace {

// Register offsets in the block.
constexpr std::uint64_t kControl = 0x00;
constexpr std::uint64_t kTarget = 0x04;
constexpr std::uint64_t kDataCommand = 0x10;
constexpr std::uint64_t kStdSclHigh = 0x14;
constexpr std::uint64_t kStdSclLow = 0x18;
constexpr std::uint64_t kFastSclHigh = 0x1C;
constexpr std::uint64_t kFastSclLow = 0x20;
constexpr std::uint64_t kInterruptStatus = 0x2C;
constexpr std::uint64_t kInterruptMask = 0x30;
constexpr std::uint64_t kRawInterrupts = 0x34;
constexpr std::uint64_t kRxThreshold = 0x38;
constexpr std::uint64_t kTxThreshold = 0x3C;
constexpr std::uint64_t kClearAll = 0x40;
constexpr std::uint64_t kClearRxUnder = 0x44;
constexpr std::uint64_t kClearRxOver = 0x48;
constexpr std::uint64_t kClearTxOver = 0x4C;
constexpr std::uint64_t kClearTxAbort = 0x54;
constexpr std::uint64_t kEnable = 0x6C;
constexpr std::uint64_t kStatus = 0x70;
constexpr std::uint64_t kTxLevel = 0x74;
constexpr std::uint64_t kRxLevel = 0x78;
constexpr std::uint64_t kSdaHold = 0x7C;
constexpr std::uint64_t kAbortSource = 0x80;
constexpr std::uint64_t kSdaSetup = 0x94;
constexpr std::uint64_t kEnableStatus = 0x9C;
constexpr std::uint64_t kResetControl = 0x804;

// Raw interrupt bits.
constexpr std::uint32_t kRxUnder = 1u << 0;
constexpr std::uint32_t kRxOver = 1u << 1;
constexpr std::uint32_t kRxFull = 1u << 2;
constexpr std::uint32_t kTxOver = 1u << 3;
constexpr std::uint32_t kTxEmpty = 1u << 4;
// More than an interrupt: while this bit is latched, pushCommand drops commands and beginNext
// starts none.
constexpr std::uint32_t kTxAbort = 1u << 6;
constexpr std::uint32_t kActivity = 1u << 8;

// Status bits.
constexpr std::uint32_t kStatusActivity = 1u << 0;
constexpr std::uint32_t kStatusTxNotFull = 1u << 1;
constexpr std::uint32_t kStatusTxEmpty = 1u << 2;
constexpr std::uint32_t kStatusRxNotEmpty = 1u << 3;
constexpr std::uint32_t kStatusRxFull = 1u << 4;
constexpr std::uint32_t kStatusMasterActivity = 1u << 5;

// Command word.
constexpr std::uint32_t kCmdRead = 0x100;
constexpr std::uint32_t kCmdStop = 0x200;
constexpr std::uint32_t kCmdRestart = 0x400;
// The data byte and the three flags above it; other bits of a written command are dropped.
constexpr std::uint32_t kCommandBits = 0x7FF;

// Abort sources.
constexpr std::uint32_t kAbortAddressNack = 1u << 0;
constexpr std::uint32_t kAbortTenBitAddressNack = 1u << 1;
constexpr std::uint32_t kAbortDataNack = 1u << 3;

constexpr std::uint32_t kTarget10Bit = 0x1000;
constexpr std::uint32_t kSpeedStandard = 1;

constexpr unsigned kConditionCells = 1;
constexpr unsigned kByteCells = 9;

// The controller's minimum counts; smaller programmed values act as these.
constexpr std::uint32_t kMinSclHigh = 6;
constexpr std::uint32_t kMinSclLow = 8;

}  // namespace

I2cController::I2cController(const I2cControllerConfig &config, const I2cControllerFunction &function, I2cBus &bus,
                             const Clock &clock)
    : config_(config),
      function_(function),
      bus_(bus),
      clock_(clock),
      resetControl_(config.heldInReset ? 0 : kResetReleased) {
  resetState();
}

// Returns registers, FIFOs and engine to their reset values. The reset control itself and the
// counts of bytes taken, empty reads and accepted commands are left alone. This is also the one
// place that ends a stall.
void I2cController::resetState() {
  control_ = 0x7F;  // master, high speed selected, restart allowed, slave off
  target_ = 0x055;
  stdHigh_ = 0x190;
  stdLow_ = 0x1D6;
  fastHigh_ = 0x3C;
  fastLow_ = 0x82;
  interruptMask_ = 0x8FF;
  rxThreshold_ = txThreshold_ = 0;
  enableRegister_ = 0;
  sdaHold_ = 1;
  sdaSetup_ = 0x64;
  latchedInterrupts_ = abortSource_ = 0;
  tx_.clear();
  rx_.clear();
  // A stuck enable status holds its value through a reset as well.
  enabled_ = config_.enableStatusStuckAt.value_or(false);
  enableChangeAt_.reset();
  phase_ = Phase::Idle;
  stalled_ = false;
}

void I2cController::reconfigure(const I2cControllerConfig &config) {
  stateChanged();
  // Only the change into reset acts here. Clearing heldInReset later does not release the
  // controller: that takes a write of the reset control.
  const bool intoReset = config.heldInReset && !config_.heldInReset;
  // Has to be compared before config_ is overwritten below.
  if (config.txFifoFullAfter != config_.txFifoFullAfter) txCommandsAccepted_ = 0;
  config_ = config;
  if (intoReset) {
    resetControl_ = 0;
    // Runs after config_ is replaced, because resetState takes the stuck enable status from it.
    resetState();
  }
  if (config_.enableStatusStuckAt) {
    enabled_ = *config_.enableStatusStuckAt;
    enableChangeAt_.reset();
  }
}

Nanoseconds I2cController::wireTime(std::uint64_t cells) const {
  // The high-speed counts are not modelled: high speed runs at the fast counts.
  const bool standard = ((control_ >> 1) & 0x3) == kSpeedStandard;
  // Rounds up once, over all cells together. With the reset fast counts 60 + 130 = 190 cycles at
  // 133 MHz, one cell gives 1429 ns and nine give 12858 ns, not 9 * 1429 = 12861.
  const std::uint64_t cycles = std::max(standard ? stdHigh_ : fastHigh_, kMinSclHigh) +
                               std::max(standard ? stdLow_ : fastLow_, kMinSclLow);
  return (cells * cycles * 1'000'000'000 + config_.clockHz - 1) / config_.clockHz;
}

// ---- registers --------------------------------------------------------------

// Something other than time changes the controller: a register access (a
// command starts the engine, a FIFO read or a cleared abort unblocks it) or
// new conditions. While quiet it was not stepped, so its own time catches up
// with the clock here, and the engine is looked at again at the next access.
void I2cController::stateChanged() {
  now_ = std::max(now_, clock_.now());
  wake();
}

std::uint32_t I2cController::read(std::uint64_t offset, unsigned width) {
  stateChanged();
  // A narrow read picks its part of the aligned register: offset 0x71 reads the register at 0x70
  // shifted right by 8. Side effects of the register happen in full, whatever the width.
  const unsigned shift = static_cast<unsigned>(offset & 3) * 8;
  const std::uint64_t reg = offset & ~std::uint64_t{3};
  // Answered before the reset test, since software must reach this register to release the others,
  // which read 0 until then.
  if (reg == kResetControl) return (resetControl_ >> shift) & widthMask(width);
  if (inReset()) return 0;
  return (readRegister(reg) >> shift) & widthMask(width);
}

void I2cController::write(std::uint64_t offset, unsigned, std::uint32_t value) {
  stateChanged();
  const std::uint64_t reg = offset & ~std::uint64_t{3};
  if (reg == kResetControl) {
    resetControl_ = value;
    // Both low bits must be set to leave reset: a write of 1 resets the state again, a write of 3
    // lets the other registers work from their reset values.
    if (inReset()) resetState();
    return;
  }
  if (!inReset()) writeRegister(reg, value);
}

std::uint32_t I2cController::readRegister(std::uint64_t reg) {
  switch (reg) {
    case kControl: return control_;
    case kTarget: return target_;
    case kDataCommand: {
      if (rx_.empty()) {
        latchedInterrupts_ |= kRxUnder;
        emptyReads_++;
        return 0;
      }
      const std::uint8_t byte = rx_.front();
      rx_.pop_front();
      bytesTaken_++;
      return byte;
    }
    case kStdSclHigh: return stdHigh_;
    case kStdSclLow: return stdLow_;
    case kFastSclHigh: return fastHigh_;
    case kFastSclLow: return fastLow_;
    case kInterruptStatus: return rawInterrupts() & interruptMask_;
    case kInterruptMask: return interruptMask_;
    case kRawInterrupts: return rawInterrupts();
    case kRxThreshold: return rxThreshold_;
    case kTxThreshold: return txThreshold_;
    // The clear registers act by being read. Only latched bits go away: receive full, transmit
    // empty and activity are worked out afresh in rawInterrupts and stay as long as their cause
    // does. Clearing the abort also lets new commands in.
    case kClearAll: latchedInterrupts_ = 0; abortSource_ = 0; return 0;
    case kClearRxUnder: latchedInterrupts_ &= ~kRxUnder; return 0;
    case kClearRxOver: latchedInterrupts_ &= ~kRxOver; return 0;
    case kClearTxOver: latchedInterrupts_ &= ~kTxOver; return 0;
    case kClearTxAbort: latchedInterrupts_ &= ~kTxAbort; abortSource_ = 0; return 0;
    case kEnable: return enableRegister_;
    case kStatus: return status();
    case kTxLevel: return static_cast<std::uint32_t>(reportedTxLevel());
    case kRxLevel: return static_cast<std::uint32_t>(rx_.size());
    case kSdaHold: return sdaHold_;
    case kAbortSource: return abortSource_;
    case kSdaSetup: return sdaSetup_;
    case kEnableStatus: return enabled_ ? 1 : 0;
    default: return 0;
  }
}

void I2cController::writeRegister(std::uint64_t reg, std::uint32_t value) {
  // Mode and timing registers take writes only while the controller is disabled.
  const bool configurable = !enabled_;
  switch (reg) {
    case kControl: if (configurable) control_ = value & 0x7FF; break;
    case kTarget: target_ = value & 0x1FFF; break;  // sampled at each START
    case kDataCommand: pushCommand(value); break;
    case kStdSclHigh: if (configurable) stdHigh_ = value & 0xFFFF; break;
    case kStdSclLow: if (configurable) stdLow_ = value & 0xFFFF; break;
    case kFastSclHigh: if (configurable) fastHigh_ = value & 0xFFFF; break;
    case kFastSclLow: if (configurable) fastLow_ = value & 0xFFFF; break;
    case kInterruptMask: interruptMask_ = value & 0xFFF; break;
    case kRxThreshold: rxThreshold_ = value & 0xFF; break;
    case kTxThreshold: txThreshold_ = value & 0xFF; break;
    case kEnable: setEnable((value & 1) != 0); break;
    case kSdaHold: sdaHold_ = value; break;
    case kSdaSetup: sdaSetup_ = value & 0xFF; break;
    default: break;
  }
}

void I2cController::pushCommand(std::uint32_t command) {
  // A disabled controller holds its FIFOs empty; after an abort they stay
  // flushed until the abort is cleared.
  if (!enabled_ || (latchedInterrupts_ & kTxAbort) != 0) return;
  // With a depth of 64, a command written while 64 wait is lost. A jammed FIFO refuses it even
  // when tx_ has drained.
  if (tx_.size() >= config_.txFifoDepth || txFifoJammed()) {
    latchedInterrupts_ |= kTxOver;
    return;
  }
  tx_.push_back(command & kCommandBits);
  // With txFifoFullAfter at 2, two commands are taken and the third is an overrun; at 0 the first
  // already is.
  if (config_.txFifoFullAfter) txCommandsAccepted_++;
}

// The register changes at once, while enabled_ follows in advanceTo when enableChangeAt_ comes
// due.
void I2cController::setEnable(bool enable) {
  enableRegister_ = enable ? 1 : 0;
  if (config_.enableStatusStuckAt) return;
  // Writing the current state back cancels a pending change: a disable followed by an enable
  // within the latency keeps the controller enabled and its FIFOs intact.
  if (enable == enabled_) {
    enableChangeAt_.reset();
    return;
  }
  // A repeated write starts the latency again: disables at 1000 and 1500 with a latency of 2000
  // come due at 3500.
  enableChangeAt_ = now_ + (enable ? config_.enableLatency : config_.disableLatency);
}

// Holding the bus between commands counts as activity, and so does a queued command that the
// engine has not begun yet.
bool I2cController::active() const {
  return config_.stuckActive || phase_ != Phase::Idle ||
         (enabled_ && !tx_.empty() && (latchedInterrupts_ & kTxAbort) == 0);
}

std::uint32_t I2cController::status() const {
  std::uint32_t s = 0;
  if (active()) s |= kStatusActivity | kStatusMasterActivity;
  const std::size_t level = reportedTxLevel();
  if (level < config_.txFifoDepth) s |= kStatusTxNotFull;
  if (level == 0) s |= kStatusTxEmpty;
  if (!rx_.empty()) s |= kStatusRxNotEmpty;
  if (rx_.size() >= config_.rxFifoDepth) s |= kStatusRxFull;
  return s;
}

// A jammed FIFO reads full, whatever it still holds; the engine moves what it holds.
std::size_t I2cController::reportedTxLevel() const { return txFifoJammed() ? config_.txFifoDepth : tx_.size(); }

std::uint32_t I2cController::rawInterrupts() const {
  std::uint32_t raw = latchedInterrupts_;
  // The thresholds compare differently: at 0, receive full needs one byte waiting, while transmit
  // empty needs a reported level of 0.
  if (rx_.size() > rxThreshold_) raw |= kRxFull;
  if (reportedTxLevel() <= txThreshold_) raw |= kTxEmpty;
  if (active()) raw |= kActivity;
  return raw;
}

// ---- engine -----------------------------------------------------------------

void I2cController::advanceTo(Nanoseconds now) {
  for (;;) {
    if (beginNext()) continue;
    const auto next = nextEvent();
    if (!next || *next > now) {
      quietUntil(next.value_or(std::numeric_limits<Nanoseconds>::max()));
      break;
    }
    // Steps to the event's own time rather than to now, so that the next phase starts exactly
    // where the last one ended, however late the call comes.
    now_ = *next;
    // When a phase end and an enable change fall on the same time, the phase goes first and the
    // next round takes the change.
    const bool phaseDue = phase_ != Phase::Idle && phase_ != Phase::Hold && !stalled_ && phaseEnd_ == now_;
    if (phaseDue) {
      finishPhase();
    } else {
      // The enable status follows the enable register.
      enableChangeAt_.reset();
      enabled_ = enableRegister_ != 0;
      // Commands still queued and bytes not yet read are lost here; abortSource_ keeps its value.
      if (!enabled_) {
        tx_.clear();
        rx_.clear();
        latchedInterrupts_ = 0;
      }
    }
  }
  now_ = std::max(now_, now);
}

std::optional<Nanoseconds> I2cController::nextEvent() const {
  std::optional<Nanoseconds> next;
  const bool moving = phase_ != Phase::Idle && phase_ != Phase::Hold && !stalled_ && !config_.stuckActive;
  if (moving) next = phaseEnd_;
  if (enableChangeAt_) {
    // A disable waits for the transfer in progress to end; a wedged controller never gets there.
    const bool canChange = enableRegister_ != 0 || (phase_ == Phase::Idle && !config_.stuckActive);
    if (canChange) {
      // The latency may have run out during a transfer: a disable due at 3000 takes effect at
      // 12000 if the STOP ends then, never in the engine's past.
      const Nanoseconds at = std::max(*enableChangeAt_, now_);
      if (!next || at < *next) next = at;
    }
  }
  return next;
}

// Starts the next phase from a waiting state, at the current time.
bool I2cController::beginNext() {
  if (config_.stuckActive || stalled_ || inReset()) return false;
  if (phase_ != Phase::Idle && phase_ != Phase::Hold) return false;
  // A pending disable already bars new commands, though enabled_ is still true.
  const bool disabling = enableChangeAt_.has_value() && enableRegister_ == 0;
  if (phase_ == Phase::Hold && (disabling || !enabled_)) {
    phase_ = Phase::Stop;  // the master gives the bus up
    phaseEnd_ = now_ + wireTime(kConditionCells);
    return true;
  }
  if (!enabled_ || disabling || tx_.empty() || (latchedInterrupts_ & kTxAbort) != 0) return false;

  // Only looked at: the command must stay queued through START and address, and leaves once the
  // address is acknowledged.
  const std::uint32_t next = tx_.front();
  const auto direction = (next & kCmdRead) != 0 ? I2cDirection::Read : I2cDirection::Write;
  // Commands write, write, read with STOP run as Start, Address, Data, Hold, Data, Hold, then
  // Start, Address, Data, Stop. The second write needs no START, the read does.
  if (phase_ == Phase::Idle || direction != direction_ || (next & kCmdRestart) != 0) {
    direction_ = direction;
    segmentStart_ = now_;
    phase_ = Phase::Start;  // START, or repeated START while the master holds the bus
    phaseEnd_ = now_ + wireTime(kConditionCells);
    return true;
  }
  command_ = next;
  tx_.pop_front();
  phase_ = Phase::Data;
  phaseEnd_ = now_ + wireTime(kByteCells);
  return true;
}

void I2cController::finishPhase() {
  // Tested before any phase acts, so a held clock also keeps a START or STOP from completing.
  if (bus_.clockHeldLowAt(now_)) {
    stalled_ = true;
    return;
  }
  // Read afresh at each phase end: Start needs it for the length of the address, Address for the
  // target itself.
  const bool tenBit = (target_ & kTarget10Bit) != 0;
  switch (phase_) {
    case Phase::Start:
      phase_ = Phase::Address;
      phaseEnd_ = now_ + wireTime(tenBit ? 2 * kByteCells : kByteCells);
      return;
    case Phase::Address: {
      // For example 0x1055 gives the 10-bit address 0x55, and 0x055 the 7-bit one.
      const I2cTarget target{static_cast<std::uint16_t>(target_ & (tenBit ? 0x3FF : 0x7F)), tenBit};
      if (bus_.start(target, direction_, segmentStart_, now_) == I2cAck::Nack) {
        abort(tenBit ? kAbortTenBitAddressNack : kAbortAddressNack);
        return;
      }
      // The command leaves the FIFO as its byte begins to shift.
      command_ = tx_.front();
      tx_.pop_front();
      phase_ = Phase::Data;
      phaseEnd_ = now_ + wireTime(kByteCells);
      return;
    }
    case Phase::Data:
      if (direction_ == I2cDirection::Write) {
        if (bus_.write(static_cast<std::uint8_t>(command_ & 0xFF), now_) == I2cAck::Nack) {
          abort(kAbortDataNack);
          return;
        }
      } else {
        // A device that stretches the clock before its byte: the byte phase
        // ends that much later.
        if (!std::exchange(stretchServed_, false)) {
          if (const Nanoseconds hold = bus_.readStretch(now_); hold > 0) {
            stretchServed_ = true;
            phaseEnd_ = now_ + hold;
            return;
          }
        }
        const auto byte = bus_.read(now_);
        if (!byte) {
          stalled_ = true;
          return;
        }
        // A full receive FIFO loses the byte and flags the overrun.
        if (rx_.size() < config_.rxFifoDepth) rx_.push_back(*byte);
        else latchedInterrupts_ |= kRxOver;
      }
      if ((command_ & kCmdStop) != 0) {
        phase_ = Phase::Stop;
        phaseEnd_ = now_ + wireTime(kConditionCells);
      } else {
        // Hold has no end time; a new command or a disable ends it.
        phase_ = Phase::Hold;
      }
      return;
    case Phase::Stop:
      bus_.stop(now_);
      phase_ = Phase::Idle;
      return;
    case Phase::Idle:
    case Phase::Hold:
      return;
  }
}

void I2cController::abort(std::uint32_t source) {
  latchedInterrupts_ |= kTxAbort;
  abortSource_ |= source;
  // After an address NACK this also drops the command whose START failed, as it had not left the
  // queue.
  tx_.clear();
  // The STOP still takes its cell and reaches bus_.stop, which closes the failed segment.
  phase_ = Phase::Stop;
  phaseEnd_ = now_ + wireTime(kConditionCells);
}

// Only a register's first offset finds its name; others give an empty one.
AccessTarget I2cController::describe(std::uint64_t offset) const {
  const char *name = "";
  switch (offset) {
    case kControl: name = "control"; break;
    case kTarget: name = "target address"; break;
    case kDataCommand: name = "data command"; break;
    case kStdSclHigh: name = "standard SCL high count"; break;
    case kStdSclLow: name = "standard SCL low count"; break;
    case kFastSclHigh: name = "fast SCL high count"; break;
    case kFastSclLow: name = "fast SCL low count"; break;
    case kInterruptStatus: name = "interrupt status"; break;
    case kInterruptMask: name = "interrupt mask"; break;
    case kRawInterrupts: name = "raw interrupt status"; break;
    case kRxThreshold: name = "receive threshold"; break;
    case kTxThreshold: name = "transmit threshold"; break;
    case kClearAll: name = "clear all interrupts"; break;
    case kClearRxUnder: name = "clear receive underflow"; break;
    case kClearRxOver: name = "clear receive overflow"; break;
    case kClearTxOver: name = "clear transmit overflow"; break;
    case kClearTxAbort: name = "clear transmit abort"; break;
    case kEnable: name = "enable"; break;
    case kStatus: name = "status"; break;
    case kTxLevel: name = "transmit level"; break;
    case kRxLevel: name = "receive level"; break;
    case kSdaHold: name = "SDA hold"; break;
    case kAbortSource: name = "abort source"; break;
    case kSdaSetup: name = "SDA setup"; break;
    case kEnableStatus: name = "enable status"; break;
    case kResetControl: name = "reset control"; break;
    default: break;
  }
  return {"I2C controller " + std::to_string(bus_.number()), name};
}

}  // namespace model
