/*
 * Models the PMIC as one register file with hooks on single registers. The constructor pokes the
 * start values, then defines the special registers. Time passes only through the time stamps
 * handed to the hooks: start() notes when a detection is due, and settle() finishes it on the
 * first read of 0x2C or 0x2F at or after that moment.
 */
#include "model/devices/variant2_pmic.h"

namespace model {

namespace {
constexpr std::uint8_t kEvents = 0x02;
constexpr std::uint8_t kVerify = 0x24;
constexpr std::uint8_t kDetectControl = 0x2C;
constexpr std::uint8_t kDetectStart = 0x01;
constexpr std::uint8_t kDetectResult = 0x2F;
constexpr std::uint8_t kVoltage = 0x78;
constexpr std::uint8_t kSecondVoltage = 0xA0;
constexpr std::uint8_t kReadOnly[] = {0x00, 0x01, 0x58, 0x59, 0x78, 0x79, 0xA0, 0xA1, 0xB8, 0xB9};

// A reading of 0xE15 gives 0xE1 in the high register and 0x50 in the next one. Bits above the
// twelfth are lost in the cast.
void putReading(RegisterFileDevice &device, std::uint8_t high, std::uint16_t reading) {
  device.poke(high, static_cast<std::uint8_t>(reading >> 4));
  device.poke(static_cast<std::uint8_t>(high + 1), static_cast<std::uint8_t>((reading & 0x0F) << 4));
}
}  // namespace

Variant2Pmic::Variant2Pmic(const Variant2PmicConfig &config)
    : detectionTime_(config.detectionTime), detectionResult_(config.detectionResult) {
  putReading(device_, kVoltage, config.voltageReading);
  putReading(device_, kSecondVoltage, config.secondVoltageReading);
  // Applied after the readings, so an entry for 0x78 or 0xA0 replaces the configured voltage.
  for (const auto &[reg, value] : config.registers) device_.poke(reg, value);
  for (std::uint8_t reg : kReadOnly) device_.define(reg, {.readOnly = 0xFF});
  setEventAfterRead(config.eventAfterRead);

  // A read of the detection's registers first finishes a detection that is due.
  const auto settled = [this](std::uint8_t reg) {
    // The hook peeks after settling, because settling may just have changed the register being
    // read.
    return [this, reg](RegisterFileDevice &, std::uint8_t, Nanoseconds at) {
      settle(at);
      return device_.peek(reg);
    };
  };
  device_.define(kDetectControl, {
      .onWrite = [this](RegisterFileDevice &, std::uint8_t written, Nanoseconds at) { start(written, at); },
      .onRead = settled(kDetectControl),
  });
  device_.define(kDetectResult, {.onRead = settled(kDetectResult)});
  setVerifyReadsBit7(config.verifyReadsBit7);
}

void Variant2Pmic::setVoltageReading(std::uint16_t reading) { putReading(device_, kVoltage, reading); }
void Variant2Pmic::setSecondVoltageReading(std::uint16_t reading) { putReading(device_, kSecondVoltage, reading); }

void Variant2Pmic::setEventAfterRead(std::optional<std::uint8_t> events) {
  device_.define(kEvents, eventRegister(kEvents, events));
}

void Variant2Pmic::setVerifyReadsBit7(bool set) { device_.define(kVerify, readsBit7Set(set)); }

void Variant2Pmic::start(std::uint8_t written, Nanoseconds at) {
  // A start during a running detection neither moves its end time nor counts.
  if ((written & kDetectStart) == 0 || running_) return;
  running_ = true;
  detections_++;
  // With the default time, a start at 1'000 is due at 51'000.
  doneAt_ = detectionTime_ ? std::optional(at + *detectionTime_) : std::nullopt;
}

void Variant2Pmic::settle(Nanoseconds at) {
  if (!running_ || !doneAt_ || at < *doneAt_) return;
  running_ = false;
  device_.poke(kDetectResult, detectionResult_);
  // Clears the start bit alone: a control byte of 0x05 becomes 0x04.
  device_.poke(kDetectControl, static_cast<std::uint8_t>(device_.peek(kDetectControl) & ~kDetectStart));
}

void Variant2Pmic::attach(const std::shared_ptr<Variant2Pmic> &pmic, MachineConfig &machine) {
  // The pointer addresses the register file but shares ownership of the whole PMIC, whose members
  // the hooks use.
  machine.devices.push_back({kPmicBus, kAddress, std::shared_ptr<I2cDevice>(pmic, &pmic->device_)});
}

}  // namespace model
