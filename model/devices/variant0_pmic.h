// The variant-0 PMIC on bus 6: a primary register file at 0x6E and a
// secondary one at 0x5E, with the behaviours its operations rely on.
//
// - ADC: writing bit 0 (battery voltage) or bit 1 (battery identification) of
//   primary 0x72 starts a conversion; the bit reads back set until the
//   conversion time has passed, then clears, and the 10-bit result stands in
//   0x80/0x81 (voltage) or 0x82/0x83 (identification), bits 9..8 in bits 1..0
//   of the first (its other bits keep their value). With no conversion time the conversion never completes.
// - Events: primary 0x20, 0x21 and 0x22 are write-1-to-clear.
// - Write protection: secondary 0x20..0x22 take writes only after the four
//   unlock bytes have been written, in order, to secondary 0x09; primary 0xF5
//   only after the three unlock bytes to secondary 0xFC. A wrong byte restarts
//   the unlock. An open window closes only when its own re-lock sequence has
//   been written to its lock register (one 0x00 to 0x09, three 0x00 to 0xFC);
//   a wrong byte restarts the re-lock and leaves the window open.
// - The lock logic needs 50 us after every byte it takes (key bytes and
//   protected writes alike): a write to a lock register or to a register it
//   guards whose transfer was addressed sooner is ignored, and recorded as
//   ignored.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "model/devices/machine.h"
#include "model/devices/register_file_device.h"

namespace model {

struct Variant0PmicConfig {
  std::map<std::uint8_t, std::uint8_t> primary = {{0x00, 0x2B}, {0x01, 0x01}};  // device revision 0x2B
  std::map<std::uint8_t, std::uint8_t> secondary;
  std::optional<Nanoseconds> conversionTime = Nanoseconds{60'000};  // nullopt: never completes
  std::uint16_t batteryVoltageReading = 0x2C4;  // 10-bit results
  std::uint16_t batteryIdReading = 0x123;
};

class Variant0Pmic {
 public:
  static constexpr std::uint8_t kPrimaryAddress = 0x6E;
  static constexpr std::uint8_t kSecondaryAddress = 0x5E;
  // The device's own keys.
  static constexpr std::uint8_t kProtectedLock = 0x09;
  static constexpr std::array<std::uint8_t, 4> kProtectedKey = {0x5A, 0xA5, 0x3C, 0xC3};
  static constexpr std::array<std::uint8_t, 1> kProtectedRelock = {0x00};
  static constexpr std::uint8_t kRevisionLock = 0xFC;
  static constexpr std::array<std::uint8_t, 3> kRevisionKey = {0x96, 0x69, 0x1E};
  static constexpr std::array<std::uint8_t, 3> kRevisionRelock = {0x00, 0x00, 0x00};
  static constexpr Nanoseconds kLockSettleTime = 50'000;

  // A write the lock logic did not take because it came too soon.
  struct IgnoredWrite {
    std::uint8_t address;
    std::uint8_t reg;
    std::uint8_t value;
    Nanoseconds at;
  };

  explicit Variant0Pmic(const Variant0PmicConfig &config = {});
  Variant0Pmic(const Variant0Pmic &) = delete;
  Variant0Pmic &operator=(const Variant0Pmic &) = delete;

  // Puts both addresses of the PMIC on bus 6 of a machine; the machine's
  // devices keep the PMIC alive.
  static void attach(const std::shared_ptr<Variant0Pmic> &pmic, MachineConfig &machine);

  RegisterFileDevice &primary() { return primary_; }
  RegisterFileDevice &secondary() { return secondary_; }
  [[nodiscard]] bool protectedWindowOpen() const { return protected_.open; }
  [[nodiscard]] bool revisionWindowOpen() const { return revision_.open; }
  // A silent PMIC acknowledges neither address.
  void setResponding(bool responding);
  // Side interface: what later conversions take and deliver (one already
  // started keeps its end time and delivers the reading set when it ends).
  void setConversionTime(std::optional<Nanoseconds> time) { conversionTime_ = time; }
  void setBatteryVoltageReading(std::uint16_t reading) { conversions_[0].reading = reading; }
  void setBatteryIdReading(std::uint16_t reading) { conversions_[1].reading = reading; }
  // Writes to the protection ignored for arriving inside the settle time, in order.
  [[nodiscard]] const std::vector<IgnoredWrite> &ignoredWrites() const { return ignored_; }

 private:
  struct Lock {
    std::size_t matched = 0;  // of the unlock sequence while closed, of the re-lock while open
    bool open = false;
    std::optional<Nanoseconds> lastTaken;  // the last byte the lock logic took
  };
  struct Conversion {
    std::uint8_t startBit;
    std::uint8_t highRegister;
    std::uint16_t reading;
    std::optional<Nanoseconds> doneAt;
  };
  template <std::size_t N, std::size_t M>
  static void keyByte(Lock &lock, const std::array<std::uint8_t, N> &unlock, const std::array<std::uint8_t, M> &relock,
                      std::uint8_t byte);
  // Whether the lock logic takes a byte written at `at` in a transfer that
  // `device` answered at `addressedAt`; a byte too soon is recorded.
  bool settled(Lock &lock, const RegisterFileDevice &device, std::uint8_t reg, std::uint8_t byte, Nanoseconds at);
  void guard(RegisterFileDevice &device, std::uint8_t reg, Lock &lock);
  std::uint8_t adcControl(std::uint8_t stored, Nanoseconds at);
  void startConversions(std::uint8_t written, Nanoseconds at);

  RegisterFileDevice primary_;
  RegisterFileDevice secondary_;
  std::optional<Nanoseconds> conversionTime_;
  std::array<Conversion, 2> conversions_;
  Lock protected_;
  Lock revision_;
  std::vector<IgnoredWrite> ignored_;
};

}  // namespace model
