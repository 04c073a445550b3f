// The variant-1 PMIC on bus 6 at 0x5E, with the behaviours its operations
// rely on.
//
// - ADC: writing bit 0 of 0x50 starts a conversion; the bit reads back set
//   until the conversion time has passed, then clears, bit 2 (ready) of 0x01
//   is set and the results stand in 0x54/0x55 (the reading) and 0x58/0x59
//   (the battery identification), bits 9..8 in bits 1..0 of the first of each
//   pair. Writing 0x04 to 0x01 clears the ready bit. With no conversion time
//   the conversion never completes.
// - Events: 0x12 is write-1-to-clear. Status 0x03, device identification
//   0x00, calibration 0x53 and the counters 0x63..0x69 are read-only.
// - 0x27 may read back with bit 7 set, whatever was written.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "model/devices/machine.h"
#include "model/devices/register_file_device.h"

namespace model {

struct Variant1PmicConfig {
  std::map<std::uint8_t, std::uint8_t> registers;                    // values at boot
  std::optional<Nanoseconds> conversionTime = Nanoseconds{60'000};  // nullopt: never completes
  std::uint16_t adcReading = 0x200;                                  // 10-bit results
  std::uint16_t batteryIdReading = 0x123;
  bool verifyReadsBit7 = false;  // 0x27 reads back with bit 7 set
};

class Variant1Pmic {
 public:
  static constexpr std::uint8_t kAddress = 0x5E;

  explicit Variant1Pmic(const Variant1PmicConfig &config = {});
  Variant1Pmic(const Variant1Pmic &) = delete;
  Variant1Pmic &operator=(const Variant1Pmic &) = delete;

  // Puts the PMIC on bus 6 of a machine; the machine's device keeps it alive.
  static void attach(const std::shared_ptr<Variant1Pmic> &pmic, MachineConfig &machine);

  RegisterFileDevice &registers() { return device_; }
  // Side interface: what later conversions take and deliver (one already
  // started keeps its end time and delivers the readings set when it ends).
  void setConversionTime(std::optional<Nanoseconds> time) { conversionTime_ = time; }
  void setAdcReading(std::uint16_t reading) { adcReading_ = reading; }
  void setBatteryIdReading(std::uint16_t reading) { batteryIdReading_ = reading; }
  void setVerifyReadsBit7(bool set);
  // Conversions started so far.
  [[nodiscard]] unsigned conversions() const { return conversions_; }

 private:
  void start(std::uint8_t written, Nanoseconds at);
  void settle(Nanoseconds at);  // completes a conversion that is due

  RegisterFileDevice device_;
  std::optional<Nanoseconds> conversionTime_;
  std::uint16_t adcReading_;
  std::uint16_t batteryIdReading_;
  bool running_ = false;
  std::optional<Nanoseconds> doneAt_;  // nullopt while running: never
  unsigned conversions_ = 0;
};

}  // namespace model
