// The companion device of the variant-3 PMIC, at 0x4F on bus 6, which
// measures the battery identification.
//
// Writing a byte with bit 4 set to register 0x02 starts a measurement, unless
// one is already running (the start is then ignored). After the measurement
// time it is complete: the PMIC's register 0x08 reads 0x02, and the result
// stands in 0x07 (code bits 7..0) and 0x06 (range in bits 7..4, code bits
// 11..8 in bits 3..0). With no measurement time it never completes.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "model/devices/machine.h"
#include "model/devices/register_file_device.h"
#include "model/devices/variant3_pmic.h"

namespace model {

struct Variant3CompanionConfig {
  std::map<std::uint8_t, std::uint8_t> registers;
  std::optional<Nanoseconds> measurementTime = Nanoseconds{1'000'000};  // nullopt: never completes
  std::uint8_t range = 2;   // 4 bits
  std::uint16_t code = 800;  // 12 bits
};

class Variant3Companion {
 public:
  static constexpr std::uint8_t kAddress = 0x4F;
  static constexpr std::uint8_t kMeasurementControl = 0x02;
  static constexpr std::uint8_t kMeasurementStart = 0x10;
  static constexpr std::uint8_t kResultHigh = 0x06;
  static constexpr std::uint8_t kResultLow = 0x07;

  // The PMIC is the one whose status register reports completion.
  Variant3Companion(const Variant3CompanionConfig &config, std::shared_ptr<Variant3Pmic> pmic);
  Variant3Companion(const Variant3Companion &) = delete;
  Variant3Companion &operator=(const Variant3Companion &) = delete;

  static void attach(const std::shared_ptr<Variant3Companion> &companion, MachineConfig &machine);

  RegisterFileDevice &registers() { return registers_; }
  // Side interface: what later measurements take, and the result a
  // measurement publishes when it completes.
  void setMeasurementTime(std::optional<Nanoseconds> time) { measurementTime_ = time; }
  void setRange(std::uint8_t range) { high_ = static_cast<std::uint8_t>((range << 4) | (high_ & 0x0F)); }
  void setCode(std::uint16_t code) {
    high_ = static_cast<std::uint8_t>((high_ & 0xF0) | ((code >> 8) & 0x0F));
    low_ = static_cast<std::uint8_t>(code);
  }

 private:
  void start(std::uint8_t written, Nanoseconds at);
  std::uint8_t result(std::uint8_t reg, std::uint8_t stored, Nanoseconds at);
  void publishResult();

  RegisterFileDevice registers_;
  std::shared_ptr<Variant3Pmic> pmic_;
  std::optional<Nanoseconds> measurementTime_;
  std::uint8_t high_;
  std::uint8_t low_;
  bool started_ = false;
  std::optional<Nanoseconds> doneAt_;  // of the measurement last started; nothing: never
};

}  // namespace model
