// The variant-3 PMIC on bus 6: a primary register file at 0x6E and a
// secondary one at 0x5E, with the behaviours its operations rely on.
//
// - Events: primary 0x20, 0x21 and 0x22 are write-1-to-clear.
// - Measurement status: primary 0x08 is write-1-to-clear; a completed
//   battery-identification measurement (reported by the companion device,
//   see variant3_companion.h) sets bit 1, so the byte reads 0x02.
// - Indirect window: secondary 0x25 selects the target (0x6B: the inner
//   register file), 0x26 the inner register, and a write of 0x24 runs the
//   command: 0x02 copies the inner register into 0x28, 0x01 writes 0x27 into
//   the inner register. With another target a command does nothing. The
//   command register reads 0 once its command has run.
// - A register can be made to refuse its transactions: the PMIC does not
//   acknowledge the register byte, so reads and writes of it fail.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "model/devices/machine.h"
#include "model/devices/register_file_device.h"

namespace model {

struct Variant3PmicConfig {
  std::map<std::uint8_t, std::uint8_t> primary;
  std::map<std::uint8_t, std::uint8_t> secondary;
  std::map<std::uint8_t, std::uint8_t> inner;  // behind the indirect window
};

class Variant3Pmic {
 public:
  static constexpr std::uint8_t kPrimaryAddress = 0x6E;
  static constexpr std::uint8_t kSecondaryAddress = 0x5E;
  static constexpr std::uint8_t kMeasurementStatus = 0x08;
  static constexpr std::uint8_t kMeasurementDone = 0x02;
  static constexpr std::uint8_t kWindowCommand = 0x24;
  static constexpr std::uint8_t kWindowTarget = 0x25;
  static constexpr std::uint8_t kWindowRegister = 0x26;
  static constexpr std::uint8_t kWindowWriteData = 0x27;
  static constexpr std::uint8_t kWindowReadData = 0x28;
  static constexpr std::uint8_t kInnerTarget = 0x6B;
  static constexpr std::uint8_t kCommandWrite = 0x01;
  static constexpr std::uint8_t kCommandRead = 0x02;

  explicit Variant3Pmic(const Variant3PmicConfig &config = {});
  Variant3Pmic(const Variant3Pmic &) = delete;
  Variant3Pmic &operator=(const Variant3Pmic &) = delete;

  // Puts both addresses of the PMIC on bus 6 of a machine; the machine's
  // devices keep the PMIC alive.
  static void attach(const std::shared_ptr<Variant3Pmic> &pmic, MachineConfig &machine);

  RegisterFileDevice &primary() { return primary_.file; }
  RegisterFileDevice &secondary() { return secondary_.file; }
  // The register file behind the window; it is on no bus.
  RegisterFileDevice &inner() { return inner_; }
  // A silent PMIC acknowledges neither address.
  void setResponding(bool responding);
  // From now on transactions of primary register reg are not acknowledged.
  void refusePrimaryRegister(std::uint8_t reg) { primary_.refused.insert(reg); }
  // From now on exactly these primary registers refuse their transactions.
  void setRefusedPrimaryRegisters(std::set<std::uint8_t> regs) { primary_.refused = std::move(regs); }

  // The companion's measurement is complete at the given time.
  void completeMeasurementAt(Nanoseconds at) { measurementsDoneAt_.push_back(at); }

 private:
  // One address of the PMIC: its register file, and the registers whose
  // register byte it does not acknowledge.
  class Port final : public I2cDevice {
   public:
    I2cAck start(I2cDirection direction, Nanoseconds at) override;
    I2cAck write(std::uint8_t byte, Nanoseconds at) override;
    std::optional<std::uint8_t> read(Nanoseconds at) override { return file.read(at); }
    void stop(Nanoseconds at) override { file.stop(at); }

    RegisterFileDevice file;
    std::set<std::uint8_t> refused;

   private:
    bool expectRegister_ = false;
  };

  std::uint8_t measurementStatus(std::uint8_t stored, Nanoseconds at);
  void measurementStatusWritten(std::uint8_t written, Nanoseconds at);
  void runWindowCommand(std::uint8_t command);

  Port primary_;
  Port secondary_;
  RegisterFileDevice inner_;
  std::vector<Nanoseconds> measurementsDoneAt_;  // completions not yet shown in the status
};

}  // namespace model
