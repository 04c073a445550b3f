// The register block of one SoC I2C controller, with its transmit and
// receive FIFOs and the bus engine that moves them over the wire.
//
// Time: the engine shifts one bit cell per SCL period, (HCNT + LCNT) cycles
// of the controller clock, with the counts of the speed selected in the
// control register. A START, repeated START or STOP takes one cell, an
// address or data byte nine (eight bits and the acknowledge). A command
// leaves the transmit FIFO when its byte begins to shift. Without a STOP the
// master holds the bus after the byte until the next command arrives; a
// change of direction or the RESTART bit makes a repeated START.
//
// A NACK raises the transmit abort: the FIFO is flushed, a STOP is sent and
// commands are dropped until the clear register is read. Enabling and
// disabling show in the enable status after a latency; a disable waits for
// the transfer in progress to end.
//
// Between its events the controller tells the address map how long it stays
// quiet, so that a wait of thousands of timer reads does not step the engine
// at every one; a register access or new conditions end the quiet time.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>

#include "model/core/address_map.h"
#include "model/devices/i2c_bus.h"
#include "model/devices/i2c_controller_function.h"

namespace model {

struct I2cControllerConfig {
  // 133 MHz: the SCL counts the driver programs then give 98 kHz (standard)
  // and 417 kHz (fast), the two I2C rates they are meant for.
  std::uint64_t clockHz = 133'000'000;
  unsigned txFifoDepth = 64;
  unsigned rxFifoDepth = 64;
  Nanoseconds enableLatency = 2'000;
  Nanoseconds disableLatency = 2'000;
  // Faults.
  bool heldInReset = false;                 // reset control not yet released at boot
  bool stuckActive = false;                 // a transfer that never ends: activity stays set, nothing moves
  std::optional<bool> enableStatusStuckAt;  // the enable status never changes from this value
  // The transmit FIFO takes this many more commands, then stays full for
  // good: its status shows no room, its level reads the depth, and a command
  // written is lost as an overrun. What it holds still goes out. 0: it never
  // has room. Counted from boot, or from the change that sets a new count.
  std::optional<unsigned> txFifoFullAfter;
};

class I2cController final : public MappedDevice, public TimedDevice {
 public:
  I2cController(const I2cControllerConfig &config, const I2cControllerFunction &function, I2cBus &bus,
                const Clock &clock);

  [[nodiscard]] std::optional<Window> window() const override { return function_.registerWindow(); }
  std::uint32_t read(std::uint64_t offset, unsigned width) override;
  void write(std::uint64_t offset, unsigned width, std::uint32_t value) override;
  void advanceTo(Nanoseconds now) override;
  [[nodiscard]] AccessTarget describe(std::uint64_t offset) const override;

  // Side interface.
  [[nodiscard]] bool enabled() const { return enabled_; }
  [[nodiscard]] bool inReset() const { return (resetControl_ & kResetReleased) != kResetReleased; }
  [[nodiscard]] std::size_t txLevel() const { return tx_.size(); }
  // The received bytes taken from the receive FIFO through the data register.
  [[nodiscard]] std::uint64_t bytesTaken() const { return bytesTaken_; }
  // Reads of the data register that found the receive FIFO empty (RX_UNDER).
  [[nodiscard]] std::uint64_t emptyReads() const { return emptyReads_; }
  [[nodiscard]] std::uint32_t slaveAddress() const { return target_; }
  [[nodiscard]] std::uint32_t controlRegister() const { return control_; }
  [[nodiscard]] const I2cControllerConfig &config() const { return config_; }
  // New conditions from now on. A controller newly held in reset has its
  // reset control asserted (its state is reset, as a write of it would); a
  // stuck enable status shows its value at once.
  void reconfigure(const I2cControllerConfig &config);
  // Wire time of `cells` bit cells at the programmed rate of the selected speed.
  [[nodiscard]] Nanoseconds wireTime(std::uint64_t cells) const;

 private:
  static constexpr std::uint32_t kResetReleased = 0x3;
  enum class Phase { Idle, Start, Address, Data, Stop, Hold };

  [[nodiscard]] std::uint32_t readRegister(std::uint64_t offset);
  void writeRegister(std::uint64_t offset, std::uint32_t value);
  void resetState();
  void pushCommand(std::uint32_t command);
  [[nodiscard]] bool active() const;
  [[nodiscard]] std::uint32_t status() const;
  // The transmit FIFO has jammed full (txFifoFullAfter).
  [[nodiscard]] bool txFifoJammed() const {
    return config_.txFifoFullAfter && txCommandsAccepted_ >= *config_.txFifoFullAfter;
  }
  [[nodiscard]] std::size_t reportedTxLevel() const;
  [[nodiscard]] std::uint32_t rawInterrupts() const;
  [[nodiscard]] std::optional<Nanoseconds> nextEvent() const;
  bool beginNext();
  void finishPhase();
  void abort(std::uint32_t source);
  void setEnable(bool enable);
  void stateChanged();

  I2cControllerConfig config_;
  const I2cControllerFunction &function_;
  I2cBus &bus_;
  const Clock &clock_;

  // Registers.
  std::uint32_t control_ = 0;
  std::uint32_t target_ = 0;
  std::uint32_t stdHigh_ = 0, stdLow_ = 0, fastHigh_ = 0, fastLow_ = 0;
  std::uint32_t interruptMask_ = 0;
  std::uint32_t rxThreshold_ = 0, txThreshold_ = 0;
  std::uint32_t enableRegister_ = 0;
  std::uint32_t sdaHold_ = 0, sdaSetup_ = 0;
  std::uint32_t resetControl_ = 0;
  std::uint32_t latchedInterrupts_ = 0;  // abort and overruns, until cleared
  std::uint32_t abortSource_ = 0;

  // FIFOs and engine.
  std::deque<std::uint32_t> tx_;
  std::deque<std::uint8_t> rx_;
  std::uint64_t bytesTaken_ = 0;
  std::uint64_t emptyReads_ = 0;
  bool enabled_ = false;  // the enable status
  std::optional<Nanoseconds> enableChangeAt_;
  Phase phase_ = Phase::Idle;
  Nanoseconds phaseEnd_ = 0;
  Nanoseconds segmentStart_ = 0;
  Nanoseconds now_ = 0;
  I2cDirection direction_ = I2cDirection::Write;
  std::uint32_t command_ = 0;  // the command whose byte is on the wire
  bool stalled_ = false;
  bool stretchServed_ = false;  // the device's stretch before the byte now due has passed
  unsigned txCommandsAccepted_ = 0;  // since txFifoFullAfter was set
};

}  // namespace model
