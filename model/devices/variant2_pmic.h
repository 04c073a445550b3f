// The variant-2 PMIC on bus 6 at 0x34, charger and fuel gauge included, with
// the behaviours its operations rely on.
//
// - Events: 0x02 is write-1-to-clear; a knob raises events right after its
//   first read, as events that arrive between a read and its write-back. Status 0x00 (bit 5 VBUS) and 0x01
//   (bit 5 battery, bit 6 charger), the gauge registers 0xB8 (bits 5 and 3
//   busy) and 0xB9 (bit 7 valid, bits 6..0 level), the battery
//   identification 0x58/0x59 and the voltage pairs 0x78/0x79 and 0xA0/0xA1
//   are read-only. A voltage pair holds a 12-bit reading: bits 11..4 in the
//   first register, bits 3..0 in bits 7..4 of the second.
// - Charger detection: writing bit 0 of 0x2C starts it; the bit reads back
//   set until the detection time has passed, then clears, and the result
//   stands in 0x2F (the type in bits 6..4). With no detection time it never
//   finishes.
// - The battery curve 0xC0..0xDF and its calibration 0xE0, 0xE1, 0xBA, 0xBB
//   take what is written.
// - 0x24 may read back with bit 7 set, whatever was written.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "model/devices/machine.h"
#include "model/devices/register_file_device.h"

namespace model {

struct Variant2PmicConfig {
  std::map<std::uint8_t, std::uint8_t> registers;  // values at boot
  std::uint16_t voltageReading = 0xE10;             // 12-bit, in 0x78/0x79
  std::uint16_t secondVoltageReading = 0;           // 12-bit, in 0xA0/0xA1
  std::optional<Nanoseconds> detectionTime = Nanoseconds{50'000};  // nullopt: never finishes
  std::uint8_t detectionResult = 0x10;              // what 0x2F holds afterwards
  std::optional<std::uint8_t> eventAfterRead;  // events raised right after the first read of the event register
  bool verifyReadsBit7 = false;                     // 0x24 reads back with bit 7 set
};

class Variant2Pmic {
 public:
  static constexpr std::uint8_t kAddress = 0x34;

  explicit Variant2Pmic(const Variant2PmicConfig &config = {});
  Variant2Pmic(const Variant2Pmic &) = delete;
  Variant2Pmic &operator=(const Variant2Pmic &) = delete;

  static void attach(const std::shared_ptr<Variant2Pmic> &pmic, MachineConfig &machine);

  RegisterFileDevice &registers() { return device_; }
  // Side interface: the readings from now on, and what later detections take
  // and deliver (one already started keeps its end time).
  void setVoltageReading(std::uint16_t reading);
  void setSecondVoltageReading(std::uint16_t reading);
  void setDetectionTime(std::optional<Nanoseconds> time) { detectionTime_ = time; }
  void setDetectionResult(std::uint8_t result) { detectionResult_ = result; }
  void setVerifyReadsBit7(bool set);
  // Events raised right after the next read of the event register; nothing: none.
  void setEventAfterRead(std::optional<std::uint8_t> events);
  // Detections started so far.
  [[nodiscard]] unsigned detections() const { return detections_; }

 private:
  void start(std::uint8_t written, Nanoseconds at);
  void settle(Nanoseconds at);  // finishes a detection that is due

  RegisterFileDevice device_;
  std::optional<Nanoseconds> detectionTime_;
  std::uint8_t detectionResult_;
  bool running_ = false;
  std::optional<Nanoseconds> doneAt_;  // nullopt while running: never
  unsigned detections_ = 0;
};

}  // namespace model
