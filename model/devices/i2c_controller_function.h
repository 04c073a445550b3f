// The PCI function of one I2C controller (0:24.f): identifier, command
// register with memory decoding and a non-zero reset value, and the BARs whose BAR0 places the
// controller's 4 KiB register block.
#pragma once
#include <cstdint>
#include <optional>

#include "model/devices/pci.h"

namespace model {

enum class ControllerCondition {
  Visible,   // answers in configuration space
  Hidden,    // configured by earlier firmware, hidden from configuration space; its registers still decode
  Disabled,  // switched off in the power-management block: answers nowhere
};

// A BAR's bits 3..0 are its flags (memory space, type, prefetchable): fixed
// by the hardware, read back with the address and left alone by writes.
struct I2cFunctionConfig {
  ControllerCondition condition = ControllerCondition::Visible;
  bool memoryDecoding = false;
  std::uint32_t bar0 = 0;  // address and flag bits
  std::uint32_t bar1 = 0;
};

// Its command register and BAR0 place the controller's register window.
class I2cControllerFunction final : public PciFunction, public WindowSource {
 public:
  static constexpr std::uint32_t kCommandMemoryDecode = 0x2;
  static constexpr std::uint32_t kCommandBusMaster = 0x4;
  // Set at reset: the controller signals no legacy interrupt unless told to.
  static constexpr std::uint32_t kCommandInterruptDisable = 0x400;
  static constexpr std::uint64_t kRegisterBlockSize = 0x1000;

  explicit I2cControllerFunction(const I2cFunctionConfig &config);

  std::uint32_t readConfig(std::uint32_t offset) override;
  void writeConfig(std::uint32_t offset, std::uint32_t value) override;
  [[nodiscard]] std::string registerName(std::uint32_t offset) const override;

  // Where the controller's registers decode now, if anywhere.
  [[nodiscard]] std::optional<Window> registerWindow() const;
  [[nodiscard]] ControllerCondition condition() const { return condition_; }
  [[nodiscard]] std::uint32_t command() const { return command_; }
  [[nodiscard]] std::uint32_t bar0() const { return bar0_; }  // as read: address and flags
  [[nodiscard]] std::uint32_t bar1() const { return bar1_; }
  // Side interface: the function's state as a configuration describes it,
  // and a new one from now on, as other firmware or a hot event would leave
  // it (the BARs' flag bits stay the hardware's). A function that no longer
  // answers reads as all ones; its registers keep what they held.
  [[nodiscard]] I2cFunctionConfig config() const;
  void reconfigure(const I2cFunctionConfig &config);

 private:
  [[nodiscard]] bool answers() const { return condition_ == ControllerCondition::Visible; }

  ControllerCondition condition_;
  std::uint32_t command_;
  std::uint32_t bar0_;
  std::uint32_t bar1_;
};

}  // namespace model
