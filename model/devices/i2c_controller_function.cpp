/*
 * Holds the configuration registers of one I2C controller's PCI function and works out from them
 * where its register block decodes. Accepted writes and reconfigure both end in windowMoved,
 * because condition_, command_ and bar0_ together decide what registerWindow returns.
 */
#include "model/devices/i2c_controller_function.h"

namespace model {
namespace {
// 32-bit non-prefetchable memory BARs of 4 KiB: the low 12 bits read as 0.
constexpr std::uint32_t kBarAddressMask = 0xFFFFF000;
constexpr std::uint32_t kBarFlags = 0xF;
constexpr std::uint32_t kCommandWritable = I2cControllerFunction::kCommandMemoryDecode |
                                           I2cControllerFunction::kCommandBusMaster |
                                           I2cControllerFunction::kCommandInterruptDisable;

// A BAR written with `value`: the new address, the flags it always had.
std::uint32_t barAfterWrite(std::uint32_t bar, std::uint32_t value) {
  // With flags 0x4, writing 0xFFFFFFFF leaves 0xFFFFF004, from which software sizing the BAR reads
  // 4 KiB.
  return (value & kBarAddressMask) | (bar & kBarFlags);
}
constexpr std::uint32_t kRegId = 0x00, kRegCommand = 0x04, kRegBar0 = 0x10, kRegBar1 = 0x14;
}  // namespace

I2cControllerFunction::I2cControllerFunction(const I2cFunctionConfig &config)
    : condition_(config.condition),
      command_(kCommandInterruptDisable | (config.memoryDecoding ? kCommandMemoryDecode : 0)),
      bar0_(config.bar0 & (kBarAddressMask | kBarFlags)),
      bar1_(config.bar1 & (kBarAddressMask | kBarFlags)) {}

std::uint32_t I2cControllerFunction::readConfig(std::uint32_t offset) {
  if (!answers()) return 0xFFFFFFFF;
  switch (offset) {
    case kRegId: return kModelPciIdentifier;
    case kRegCommand: return command_;
    case kRegBar0: return bar0_;
    case kRegBar1: return bar1_;
    default: return 0;
  }
}

void I2cControllerFunction::writeConfig(std::uint32_t offset, std::uint32_t value) {
  if (!answers()) return;
  switch (offset) {
    case kRegCommand: command_ = value & kCommandWritable; break;
    case kRegBar0: bar0_ = barAfterWrite(bar0_, value); break;
    case kRegBar1: bar1_ = barAfterWrite(bar1_, value); break;
    // Nothing changed, so windowMoved is skipped.
    default: return;
  }
  windowMoved();
}

I2cFunctionConfig I2cControllerFunction::config() const {
  return {condition_, (command_ & kCommandMemoryDecode) != 0, bar0_, bar1_};
}

void I2cControllerFunction::reconfigure(const I2cFunctionConfig &config) {
  condition_ = config.condition;
  // Only the decode bit follows the configuration; bus master and interrupt disable stay as last
  // written.
  command_ = config.memoryDecoding ? command_ | kCommandMemoryDecode : command_ & ~kCommandMemoryDecode;
  bar0_ = barAfterWrite(bar0_, config.bar0);
  bar1_ = barAfterWrite(bar1_, config.bar1);
  windowMoved();
}

std::optional<Window> I2cControllerFunction::registerWindow() const {
  // Tests for Disabled instead of calling answers(), since a Hidden function still decodes its
  // registers.
  if (condition_ == ControllerCondition::Disabled || (command_ & kCommandMemoryDecode) == 0) return std::nullopt;
  return Window{bar0_ & kBarAddressMask, kRegisterBlockSize};
}

std::string I2cControllerFunction::registerName(std::uint32_t offset) const { return headerRegisterName(offset); }

}  // namespace model
