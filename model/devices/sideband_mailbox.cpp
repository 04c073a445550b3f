/*
 * Turns PCI configuration accesses into messages for units looked up by port. Writing the control
 * register sends at once, so data and extension must be set before it, and a read message's answer
 * is fetched from data afterwards. Units are held by plain pointer and must stay alive while
 * messages can reach them.
 */
#include "model/devices/sideband_mailbox.h"

namespace model {
namespace {
constexpr std::uint32_t kRegId = 0x00, kRegControl = 0xD0, kRegData = 0xD4, kRegExtension = 0xD8;
constexpr std::uint32_t kOpcodeRead = 6, kOpcodeWrite = 7;
}  // namespace

std::uint32_t SidebandMailbox::readConfig(std::uint32_t offset) {
  switch (offset) {
    case kRegId: return kModelPciIdentifier;
    case kRegControl: return control_;
    case kRegData: return data_;
    case kRegExtension: return extension_;
    default: return 0;
  }
}

void SidebandMailbox::writeConfig(std::uint32_t offset, std::uint32_t value) {
  switch (offset) {
    case kRegControl: send(value); break;
    case kRegData: data_ = value; break;
    case kRegExtension: extension_ = value; break;
    default: break;
  }
}

void SidebandMailbox::send(std::uint32_t control) {
  control_ = control;
  const std::uint32_t opcode = control >> 24;
  // Other opcodes leave the control value stored but send and trace nothing.
  if (opcode != kOpcodeRead && opcode != kOpcodeWrite) return;
  const auto port = static_cast<std::uint8_t>(control >> 16);
  // An extension of 0x1200 and a control of 0x060434F0 read register 0x1234 behind port 4.
  const std::uint32_t reg = (extension_ & 0xFFFFFF00) | ((control >> 8) & 0xFF);
  // Byte enables, bits 7..4: one per byte of the register; the others are not transferred.
  std::uint32_t lanes = 0;
  // Enables of 0x30 give a mask of 0x0000FFFF.
  for (unsigned b = 0; b < 4; b++)
    if (control & (0x10u << b)) lanes |= 0xFFu << (8 * b);
  const auto unit = units_.find(port);
  if (opcode == kOpcodeRead) {
    // Nobody behind the port: the bus answers all ones. Bytes not enabled read 0.
    data_ = (unit == units_.end() ? 0xFFFFFFFF : unit->second->readRegister(reg)) & lanes;
  } else if (unit != units_.end()) {
    // Units take whole registers, so a partial write has to merge with the current value. A full
    // write skips that read and any effect it has on the unit.
    const std::uint32_t kept = lanes == 0xFFFFFFFF ? 0 : unit->second->readRegister(reg) & ~lanes;
    unit->second->writeRegister(reg, kept | (data_ & lanes));
  }
  // Recorded after the transfer, so a read message is traced with its answer.
  trace_.record(clock_.now(), SidebandMessage{port, reg, data_, opcode == kOpcodeWrite, control, data_, extension_});
}

std::string SidebandMailbox::registerName(std::uint32_t offset) const {
  switch (offset) {
    case kRegControl: return "control";
    case kRegData: return "data";
    case kRegExtension: return "extension";
    default: return headerRegisterName(offset);
  }
}

}  // namespace model
