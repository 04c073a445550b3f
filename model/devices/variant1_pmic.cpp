/*
 * Models a PMIC with one register file whose ADC advances when it is read. A write of the ADC
 * control register reaches start, which notes the conversion and its end time in running_. Bus
 * reads of the ADC status, control and result registers call settle with the read time, which
 * applies what has come due before the byte is returned. A peek from the side bypasses this and
 * sees the state left by the last settle.
 */
#include "model/devices/variant1_pmic.h"

#include <algorithm>

namespace model {

namespace {
constexpr std::uint8_t kAdcStatus = 0x01;
constexpr std::uint8_t kAdcReady = 0x04;
constexpr std::uint8_t kStatus = 0x03;
constexpr std::uint8_t kEvents = 0x12;
constexpr std::uint8_t kVerify = 0x27;
constexpr std::uint8_t kAdcReference = 0x18;
constexpr std::uint8_t kAdcReferenceOn = 0x10;
constexpr std::uint8_t kAdcControl = 0x50;
constexpr std::uint8_t kAdcStart = 0x01;
constexpr std::uint8_t kAdcMode = 0x06;  // bits 2..1
constexpr std::uint8_t kAdcModeVoltage = 0x00;
constexpr std::uint8_t kAdcModeBatteryId = 0x04;
constexpr std::uint8_t kAdcEnable = 0x20;
constexpr std::uint8_t kCalibration = 0x53;
constexpr std::uint8_t kAdcResult = 0x54;
constexpr std::uint8_t kBatteryIdResult = 0x58;
constexpr std::uint8_t kResultRegisters[] = {0x54, 0x55, 0x58, 0x59};
constexpr std::uint8_t kReadOnly[] = {0x00, kStatus, kCalibration, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69};

// Bits 7..2 of the first register become 0: a reading of 0x123 is stored as 0x01 and 0x23.
void putResult(RegisterFileDevice &device, std::uint8_t high, std::uint16_t reading) {
  device.poke(high, static_cast<std::uint8_t>((reading >> 8) & 0x03));
  device.poke(static_cast<std::uint8_t>(high + 1), static_cast<std::uint8_t>(reading));
}
}  // namespace

// The flag skew is capped at the configured conversion time, so with that time the earlier flag
// cannot change before the start. Without a conversion time the skew is 0.
Variant1Pmic::Variant1Pmic(const Variant1PmicConfig &config)
    : conversionTime_(config.conversionTime),
      adcReading_(config.adcReading),
      batteryIdReading_(config.batteryIdReading),
      flagSkew_(std::min(config.flagSkew, config.conversionTime.value_or(0))),
      readyBeforeStartClears_(config.readyBeforeStartClears) {
  for (const auto &[reg, value] : config.registers) device_.poke(reg, value);
  for (std::uint8_t reg : kReadOnly) device_.define(reg, {.readOnly = 0xFF});
  setEventAfterRead(config.eventAfterRead);

  // A read of the ADC's registers first completes a conversion that is due.
  const auto settled = [this](std::uint8_t reg) {
    return [this, reg](RegisterFileDevice &, std::uint8_t, Nanoseconds at) {
      settle(at);
      // The stored byte passed to the hook was fetched before settle ran, so the register has to
      // be read again.
      return device_.peek(reg);
    };
  };
  // The read-only mask binds bus writes alone; settle stores results with poke.
  for (std::uint8_t reg : kResultRegisters) device_.define(reg, {.readOnly = 0xFF, .onRead = settled(reg)});
  device_.define(kAdcStatus, {.writeOneToClear = kAdcReady, .onRead = settled(kAdcStatus)});
  device_.define(kAdcControl, {
      .onWrite = [this](RegisterFileDevice &, std::uint8_t written, Nanoseconds at) { start(written, at); },
      .onRead = settled(kAdcControl),
  });
  setVerifyReadsBit7(config.verifyReadsBit7);
}

void Variant1Pmic::setEventAfterRead(std::optional<std::uint8_t> events) {
  // define replaces the whole behaviour, so events still waiting for a first read are dropped.
  device_.define(kEvents, eventRegister(kEvents, events));
}

void Variant1Pmic::setVerifyReadsBit7(bool set) { device_.define(kVerify, readsBit7Set(set)); }

void Variant1Pmic::start(std::uint8_t written, Nanoseconds at) {
  // The register has already stored the byte at this point. If no conversion is running, a refused
  // start leaves nothing that would later clear bit 0.
  if ((written & kAdcStart) == 0 || running_ || (written & kAdcEnable) == 0) return;
  const std::uint8_t mode = written & kAdcMode;
  const bool referenceOn = (device_.peek(kAdcReference) & kAdcReferenceOn) != 0;
  // With the reference on, 0x21 starts a voltage conversion; 0x25 starts an identification with or
  // without it. Modes 0x02 and 0x06 start nothing.
  if (!(mode == kAdcModeVoltage && referenceOn) && mode != kAdcModeBatteryId) return;
  running_ = Conversion{mode == kAdcModeBatteryId, conversionTime_ ? std::optional(at + *conversionTime_) : std::nullopt};
  conversions_++;
}

void Variant1Pmic::settle(Nanoseconds at) {
  // A conversion without an end time stays in running_ and so blocks further starts.
  if (!running_ || !running_->doneAt) return;
  const Nanoseconds done = *running_->doneAt;
  if (running_->batteryId) {
    if (at < done) return;
    putResult(device_, kBatteryIdResult, batteryIdReading_);
    device_.poke(kAdcControl, static_cast<std::uint8_t>(device_.peek(kAdcControl) & ~kAdcStart));
    running_.reset();
    return;
  }
  // For a start at 0, a conversion time of 60'000 and a skew of 20'000, the first flag changes at
  // 40'000 and the second at 60'000. By default bit 0 of the control register clears first.
  const Nanoseconds early = done - flagSkew_;
  const Nanoseconds readyAt = readyBeforeStartClears_ ? early : done;
  const Nanoseconds startClearsAt = readyBeforeStartClears_ ? done : early;
  if (at >= readyAt) device_.poke(kAdcStatus, static_cast<std::uint8_t>(device_.peek(kAdcStatus) | kAdcReady));
  if (at >= startClearsAt)
    device_.poke(kAdcControl, static_cast<std::uint8_t>(device_.peek(kAdcControl) & ~kAdcStart));
  // Between the two moments the conversion stays in running_, so a later read can apply the second
  // flag and the result. A first read after the end applies everything in one call.
  if (at < done) return;
  putResult(device_, kAdcResult, adcReading_);
  running_.reset();
}

void Variant1Pmic::attach(const std::shared_ptr<Variant1Pmic> &pmic, MachineConfig &machine) {
  // The pointer leads to the register file but shares ownership of the whole PMIC, which the
  // register hooks refer back to.
  machine.devices.push_back({kPmicBus, kAddress, std::shared_ptr<I2cDevice>(pmic, &pmic->device_)});
}

}  // namespace model
