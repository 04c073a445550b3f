/*
 * Puts two bus ports in front of register files and adds event, measurement and window behaviour
 * through write and read hooks. Each port filters the register byte of a transaction before its
 * file sees it. Completion times wait in measurementsDoneAt_ until an access to the status
 * register at or after them turns them into the done flag. The inner file is reached from the bus
 * only through the secondary port's window command.
 */
#include "model/devices/variant3_pmic.h"

namespace model {

namespace {
constexpr std::uint8_t kEventRegisters[] = {0x20, 0x21, 0x22};
}  // namespace

I2cAck Variant3Pmic::Port::start(I2cDirection direction, Nanoseconds at) {
  const I2cAck ack = file.start(direction, at);
  // Only an acknowledged write start is followed by a register byte; after a read start or a
  // refused address there is none to check.
  expectRegister_ = ack == I2cAck::Ack && direction == I2cDirection::Write;
  return ack;
}

I2cAck Variant3Pmic::Port::write(std::uint8_t byte, Nanoseconds at) {
  if (expectRegister_) {
    // Dropped after one byte, so that a data byte equal to a refused register number still passes.
    expectRegister_ = false;
    if (refused.contains(byte)) return I2cAck::Nack;
  }
  return file.write(byte, at);
}

Variant3Pmic::Variant3Pmic(const Variant3PmicConfig &config) {
  for (const auto &[reg, value] : config.primary) primary_.file.poke(reg, value);
  for (const auto &[reg, value] : config.secondary) secondary_.file.poke(reg, value);
  for (const auto &[reg, value] : config.inner) inner_.poke(reg, value);
  for (std::uint8_t reg : kEventRegisters) {
    primary_.file.define(reg, {.readOnly = 0, .writeOneToClear = 0xFF, .onWrite = {}, .onRead = {}});
  }

  primary_.file.define(kMeasurementStatus, {
      .readOnly = 0,
      .writeOneToClear = 0xFF,
      .onWrite = [this](RegisterFileDevice &, std::uint8_t written, Nanoseconds at) {
        measurementStatusWritten(written, at);
      },
      .onRead = [this](RegisterFileDevice &, std::uint8_t stored, Nanoseconds at) {
        return measurementStatus(stored, at);
      },
  });
  secondary_.file.define(kWindowCommand, {
      .readOnly = 0,
      .writeOneToClear = 0,
      .onWrite = [this](RegisterFileDevice &, std::uint8_t command, Nanoseconds) { runWindowCommand(command); },
      .onRead = {},
  });
}

// The completion flag appears once a measurement is done.
std::uint8_t Variant3Pmic::measurementStatus(std::uint8_t stored, Nanoseconds at) {
  // Due completions are removed as they are shown, so a flag the driver has cleared does not come
  // back. Several due at once merge into one flag.
  if (std::erase_if(measurementsDoneAt_, [at](Nanoseconds done) { return done <= at; }) > 0) {
    stored = static_cast<std::uint8_t>(stored | kMeasurementDone);
    // Stored as well as returned, so the flag stays up for later reads until it is written away.
    primary_.file.poke(kMeasurementStatus, stored);
  }
  return stored;
}

// A completion due before this write had set the flag before it: the write
// clears it when its bit 1 is 1 and keeps it otherwise.
void Variant3Pmic::measurementStatusWritten(std::uint8_t written, Nanoseconds at) {
  // The erase must run first, whatever was written: writing 0x02 uses up a due completion and
  // leaves the flag clear, while writing 0x01 keeps it by setting the flag below.
  if (std::erase_if(measurementsDoneAt_, [at](Nanoseconds done) { return done <= at; }) > 0 &&
      !(written & kMeasurementDone)) {
    primary_.file.poke(kMeasurementStatus,
                       static_cast<std::uint8_t>(primary_.file.peek(kMeasurementStatus) | kMeasurementDone));
  }
}

void Variant3Pmic::runWindowCommand(std::uint8_t command) {
  RegisterFileDevice &window = secondary_.file;
  // Target, register and write data are taken as they stand now, so they must be set before the
  // command is written.
  if (window.peek(kWindowTarget) == kInnerTarget) {
    const std::uint8_t reg = window.peek(kWindowRegister);
    if (command == kCommandRead) window.poke(kWindowReadData, inner_.peek(reg));
    if (command == kCommandWrite) inner_.poke(reg, window.peek(kWindowWriteData));
  }
  // Runs for unknown commands and other targets too, so a caller polling for 0 does not hang.
  window.poke(kWindowCommand, 0);
}

void Variant3Pmic::attach(const std::shared_ptr<Variant3Pmic> &pmic, MachineConfig &machine) {
  // Aliasing pointers: each device shares ownership of the whole PMIC.
  machine.devices.push_back({kPmicBus, kPrimaryAddress, std::shared_ptr<I2cDevice>(pmic, &pmic->primary_)});
  machine.devices.push_back({kPmicBus, kSecondaryAddress, std::shared_ptr<I2cDevice>(pmic, &pmic->secondary_)});
}

void Variant3Pmic::setResponding(bool responding) {
  primary_.file.setResponding(responding);
  secondary_.file.setResponding(responding);
}

}  // namespace model
