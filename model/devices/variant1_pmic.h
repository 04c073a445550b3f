// The variant-1 PMIC on bus 6 at 0x5E, with the behaviours its operations
// rely on.
//
// - ADC: writing bit 0 of 0x50 starts a conversion of the kind its bits 2..1
//   select, and only with the ADC enabled (bit 5 of the same byte): 00 the
//   battery voltage, which also needs the reference (bit 4 of 0x18) on, 10
//   the battery identification. A start the ADC does not take leaves bit 0
//   set for good. A voltage conversion clears bit 0 of 0x50 and sets bit 2
//   (ready) of 0x01 at two different moments, `flagSkew` apart (which comes
//   first is a knob); its result stands in 0x54/0x55 only at the later one,
//   the conversion time after the start. An identification clears bit 0 at
//   its conversion time, with its result in 0x58/0x59, and never sets ready.
//   Bits 9..8 of a result are in bits 1..0 of the first register of its pair.
//   Writing 0x04 to 0x01 clears the ready bit. With no conversion time the
//   conversion never completes.
// - Events: 0x12 is write-1-to-clear; a knob raises events right after its
//   first read, as events that arrive between a read and its write-back. Status 0x03, device identification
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
  // How long before the conversion time the first of the two flags changes.
  Nanoseconds flagSkew = 20'000;
  bool readyBeforeStartClears = false;  // else bit 0 of 0x50 clears first
  std::optional<std::uint8_t> eventAfterRead;  // events raised right after the first read of the event register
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
  // Events raised right after the next read of the event register; nothing: none.
  void setEventAfterRead(std::optional<std::uint8_t> events);
  // Conversions started so far.
  [[nodiscard]] unsigned conversions() const { return conversions_; }

 private:
  struct Conversion {
    bool batteryId;
    std::optional<Nanoseconds> doneAt;  // nullopt: never
  };
  void start(std::uint8_t written, Nanoseconds at);
  void settle(Nanoseconds at);  // applies what of a conversion is due

  RegisterFileDevice device_;
  std::optional<Nanoseconds> conversionTime_;
  std::uint16_t adcReading_;
  std::uint16_t batteryIdReading_;
  Nanoseconds flagSkew_;
  bool readyBeforeStartClears_;
  std::optional<Conversion> running_;
  unsigned conversions_ = 0;
};

}  // namespace model
