/*
 * Builds two register files and attaches conversion timing and two write locks to them as hooks.
 * No timer runs: a read of the ADC control register at or after a conversion's end delivers the
 * result, and until then the result registers keep their old bytes. Bytes for a lock register pass
 * settled before they reach keyByte, while guarded registers check the open flag before settled.
 * The hooks capture this, so the object must stay at one address.
 */
#include "model/devices/variant0_pmic.h"

namespace model {

namespace {
constexpr std::uint8_t kAdcControl = 0x72;
constexpr std::uint8_t kEventRegisters[] = {0x20, 0x21, 0x22};
constexpr std::uint8_t kProtectedRegisters[] = {0x20, 0x21, 0x22};
constexpr std::uint8_t kRevisionProtected = 0xF5;
}  // namespace

Variant0Pmic::Variant0Pmic(const Variant0PmicConfig &config)
    : conversionTime_(config.conversionTime),
      conversions_{{{0x01, 0x80, config.batteryVoltageReading, std::nullopt},
                    {0x02, 0x82, config.batteryIdReading, std::nullopt}}} {
  // poke bypasses the hooks, so initial values need no open lock and start no conversion.
  for (const auto &[reg, value] : config.primary) primary_.poke(reg, value);
  for (const auto &[reg, value] : config.secondary) secondary_.poke(reg, value);
  for (std::uint8_t reg : kEventRegisters) primary_.define(reg, {.writeOneToClear = 0xFF});

  primary_.define(kAdcControl, {
      .onWrite = [this](RegisterFileDevice &, std::uint8_t written, Nanoseconds at) { startConversions(written, at); },
      .onRead = [this](RegisterFileDevice &, std::uint8_t stored, Nanoseconds at) { return adcControl(stored, at); },
  });

  // A byte refused by accepts does not reach onWrite, so one that comes too soon neither advances
  // nor restarts the key match.
  secondary_.define(kProtectedLock, {
      .accepts = [this](std::uint8_t byte, Nanoseconds at) {
        return settled(protected_, secondary_, kProtectedLock, byte, at);
      },
      .onWrite = [this](RegisterFileDevice &, std::uint8_t byte, Nanoseconds) {
        keyByte(protected_, kProtectedKey, kProtectedRelock, byte);
      },
  });
  secondary_.define(kRevisionLock, {
      .accepts = [this](std::uint8_t byte, Nanoseconds at) {
        return settled(revision_, secondary_, kRevisionLock, byte, at);
      },
      .onWrite = [this](RegisterFileDevice &, std::uint8_t byte, Nanoseconds) {
        keyByte(revision_, kRevisionKey, kRevisionRelock, byte);
      },
  });
  for (std::uint8_t reg : kProtectedRegisters) guard(secondary_, reg, protected_);
  guard(primary_, kRevisionProtected, revision_);
}

template <std::size_t N, std::size_t M>
void Variant0Pmic::keyByte(Lock &lock, const std::array<std::uint8_t, N> &unlock,
                           const std::array<std::uint8_t, M> &relock, std::uint8_t byte) {
  const auto advance = [&](const auto &sequence) {
    // A wrong byte that equals the first of the sequence counts as a new beginning. For the
    // four-byte key, the order first, second, first, second, third, fourth therefore still opens
    // the lock.
    lock.matched = byte == sequence[lock.matched] ? lock.matched + 1 : (byte == sequence[0] ? 1 : 0);
    return lock.matched == sequence.size();
  };
  if (lock.open ? advance(relock) : advance(unlock)) {
    lock.open = !lock.open;
    // The count now indexes the other sequence. Left at 4 after the protected unlock, it would
    // point past the one-byte re-lock sequence.
    lock.matched = 0;
  }
}

bool Variant0Pmic::settled(Lock &lock, const RegisterFileDevice &device, std::uint8_t reg, std::uint8_t byte,
                           Nanoseconds at) {
  // The wait runs from the last taken byte to the address of the new transfer, not to its data
  // byte. After a byte taken at 100'000, a transfer addressed at 149'999 is ignored and one at
  // 150'000 is taken. A second byte for the same lock within one transfer is ignored too. Ignored
  // bytes do not extend the wait.
  if (lock.lastTaken && device.addressedAt() < *lock.lastTaken + kLockSettleTime) {
    ignored_.push_back({&device == &primary_ ? kPrimaryAddress : kSecondaryAddress, reg, byte, at});
    return false;
  }
  lock.lastTaken = at;
  return true;
}

// A guarded register takes a write only while its window is open, and only
// once the lock logic has settled from its previous byte.
void Variant0Pmic::guard(RegisterFileDevice &device, std::uint8_t reg, Lock &lock) {
  // The open test comes first, so a write to a closed register is dropped without being recorded
  // as ignored or starting a new settle time.
  device.define(reg, {.accepts = [this, &lock, &device, reg](std::uint8_t byte, Nanoseconds at) {
                  return lock.open && settled(lock, device, reg, byte, at);
                }});
}

void Variant0Pmic::startConversions(std::uint8_t written, Nanoseconds at) {
  for (auto &c : conversions_) {
    // Writing the start bit again while a conversion is pending does not move its end time.
    if ((written & c.startBit) && !c.doneAt) {
      // The maximum time stands for an end that does not come, while a set doneAt still marks the
      // conversion as pending and blocks another start.
      c.doneAt = conversionTime_ ? std::optional(at + *conversionTime_) : std::optional(Nanoseconds(UINT64_MAX));
    }
  }
}

// A busy bit stays set until its conversion is done; then the result appears.
std::uint8_t Variant0Pmic::adcControl(std::uint8_t stored, Nanoseconds at) {
  for (auto &c : conversions_) {
    if (c.doneAt && at >= *c.doneAt) {
      // Only bits 1..0 of the high register carry the result; the rest stay as they are.
      const std::uint8_t high = static_cast<std::uint8_t>((primary_.peek(c.highRegister) & 0xFC) | ((c.reading >> 8) & 0x03));
      // A reading of 0x2C4 puts 0x02 in the low two bits of the first register and 0xC4 in the
      // second.
      primary_.poke(c.highRegister, high);
      primary_.poke(static_cast<std::uint8_t>(c.highRegister + 1), static_cast<std::uint8_t>(c.reading));
      c.doneAt.reset();
      // The local copy is updated along with the register, so this same read shows the bit clear
      // and a second conversion due now builds on the result.
      stored = static_cast<std::uint8_t>(stored & ~c.startBit);
      primary_.poke(kAdcControl, stored);
    }
  }
  return stored;
}

void Variant0Pmic::attach(const std::shared_ptr<Variant0Pmic> &pmic, MachineConfig &machine) {
  // Aliasing pointers: each device shares ownership of the whole PMIC.
  machine.devices.push_back({kPmicBus, kPrimaryAddress, std::shared_ptr<I2cDevice>(pmic, &pmic->primary_)});
  machine.devices.push_back({kPmicBus, kSecondaryAddress, std::shared_ptr<I2cDevice>(pmic, &pmic->secondary_)});
}

void Variant0Pmic::setResponding(bool responding) {
  primary_.setResponding(responding);
  secondary_.setResponding(responding);
}

}  // namespace model
