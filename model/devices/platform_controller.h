// Device 0:31.0: the revision byte (offset 0x08) and the base of the
// power-management register block (offset 0x44; bits 31..9 the base).
#pragma once
#include <cstdint>

#include "model/devices/pci.h"

namespace model {

// Its base register places the power-management block's window.
class PlatformControllerFunction final : public PciFunction, public WindowSource {
 public:
  static constexpr std::uint32_t kPmBaseMask = 0xFFFFFE00;

  PlatformControllerFunction(std::uint8_t revision, std::uint32_t pmBaseRegister)
      : revision_(revision), pmBaseRegister_(pmBaseRegister) {}

  std::uint32_t readConfig(std::uint32_t offset) override;
  void writeConfig(std::uint32_t offset, std::uint32_t value) override;
  [[nodiscard]] std::string registerName(std::uint32_t offset) const override;

  [[nodiscard]] std::uint32_t pmBase() const { return pmBaseRegister_ & kPmBaseMask; }
  void setRevision(std::uint8_t revision) { revision_ = revision; }
  // Offset 0x44 as other firmware would program it: the block moves with it.
  void setPmBaseRegister(std::uint32_t value) {
    pmBaseRegister_ = value;
    windowMoved();
  }

 private:
  std::uint8_t revision_;
  std::uint32_t pmBaseRegister_;
};

}  // namespace model
