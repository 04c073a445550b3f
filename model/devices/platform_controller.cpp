/*
 * Answers configuration accesses to the platform controller from two stored values, the revision
 * and the power-management base register; only the latter can be written.
 */
#include "model/devices/platform_controller.h"

namespace model {
namespace {
constexpr std::uint32_t kRegId = 0x00, kRegClassRevision = 0x08, kRegPmBase = 0x44;
constexpr std::uint32_t kClassBridge = 0x06010000;  // ISA bridge class code above the revision byte
}  // namespace

std::uint32_t PlatformControllerFunction::readConfig(std::uint32_t offset) {
  switch (offset) {
    case kRegId: return kModelPciIdentifier;
    case kRegClassRevision: return kClassBridge | revision_;
    // Returned with its flag bits; pmBase() masks them off, turning 0xFED03002 into 0xFED03000.
    case kRegPmBase: return pmBaseRegister_;
    default: return 0;
  }
}

void PlatformControllerFunction::writeConfig(std::uint32_t offset, std::uint32_t value) {
  if (offset != kRegPmBase) return;
  // Stored before windowMoved(), so that a window computed from then on uses the new base.
  pmBaseRegister_ = value;
  windowMoved();
}

std::string PlatformControllerFunction::registerName(std::uint32_t offset) const {
  return offset == kRegPmBase ? "power-management base" : headerRegisterName(offset);
}

}  // namespace model
