/*
 * Simulates timed measurements without a timer. A start computes the end time and passes it to the
 * PMIC at once, while the companion's own result registers are filled lazily, by a read or a new
 * start after that time.
 */
#include "model/devices/variant3_companion.h"

#include <utility>

namespace model {

// The result bytes are packed here: range 2 and code 800 (0x320) give 0x23 high and 0x20 low.
Variant3Companion::Variant3Companion(const Variant3CompanionConfig &config, std::shared_ptr<Variant3Pmic> pmic)
    : pmic_(std::move(pmic)),
      measurementTime_(config.measurementTime),
      high_(static_cast<std::uint8_t>((config.range << 4) | ((config.code >> 8) & 0x0F))),
      low_(static_cast<std::uint8_t>(config.code)) {
  for (const auto &[reg, value] : config.registers) registers_.poke(reg, value);
  registers_.define(kMeasurementControl, {
      .readOnly = 0,
      .writeOneToClear = 0,
      .onWrite = [this](RegisterFileDevice &, std::uint8_t written, Nanoseconds at) { start(written, at); },
      .onRead = {},
  });
  for (std::uint8_t reg : {kResultHigh, kResultLow}) {
    registers_.define(reg, {
        .readOnly = 0,
        .writeOneToClear = 0,
        .onWrite = {},
        .onRead = [this, reg](RegisterFileDevice &, std::uint8_t stored, Nanoseconds at) {
          return result(reg, stored, at);
        },
    });
  }
}

void Variant3Companion::start(std::uint8_t written, Nanoseconds at) {
  if (!(written & kMeasurementStart)) return;
  if (started_) {
    if (!doneAt_ || at < *doneAt_) return;  // one is running: the start is ignored
    // Must come before doneAt_ is replaced, or a finished result that nobody has read would be
    // lost.
    publishResult();                        // the finished one's result stays in place
  }
  started_ = true;
  // Without a measurement time doneAt_ stays empty, so this measurement never ends and later
  // starts are ignored.
  doneAt_.reset();
  if (!measurementTime_) return;
  doneAt_ = at + *measurementTime_;
  pmic_->completeMeasurementAt(*doneAt_);
}

// The result registers hold the result once the measurement is done.
std::uint8_t Variant3Companion::result(std::uint8_t reg, std::uint8_t stored, Nanoseconds at) {
  // Until completion a read gives what the register already held, such as the previous result.
  if (!doneAt_ || at < *doneAt_) return stored;
  publishResult();
  return registers_.peek(reg);
}

void Variant3Companion::publishResult() {
  registers_.poke(kResultHigh, high_);
  registers_.poke(kResultLow, low_);
}

void Variant3Companion::attach(const std::shared_ptr<Variant3Companion> &companion, MachineConfig &machine) {
  // Shares ownership of the whole companion while pointing at its register file.
  machine.devices.push_back({kPmicBus, kAddress, std::shared_ptr<I2cDevice>(companion, &companion->registers_)});
}

}  // namespace model
