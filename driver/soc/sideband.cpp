// Messages on the SoC's sideband bus. The control write starts the message:
// a read takes the data register right after it, a write loads the data
// register before it. Neither waits nor polls; the extension register is
// written before every message.
//
//   control word:  31..24 opcode | 23..16 port | 15..8 register 7..0 | 7..4 byte enables 0xF | 3..0 0
//   extension:     register AND 0xFFFFFF00
#include "soc/hardware_access.h"
#include "soc/soc_registers.h"

#define SIDEBAND_BYTE_ENABLES_ALL 0xF0

static UINT32 SidebandControlWord(UINT32 Opcode, UINT8 Port, UINT32 Register) {
  return (Opcode << 24) | ((UINT32)Port << 16) | ((Register & 0xFF) << 8) | SIDEBAND_BYTE_ENABLES_ALL;
}

UINT32 SidebandRead(UINT8 Port, UINT32 Register) {
  WriteMmio32(SIDEBAND_EXTENSION, Register & 0xFFFFFF00);
  WriteMmio32(SIDEBAND_CONTROL, SidebandControlWord(SIDEBAND_OPCODE_READ, Port, Register));
  return ReadMmio32(SIDEBAND_DATA);
}

VOID SidebandUpdate(UINT8 Port, UINT32 Register, UINT32 Clear, UINT32 Set) {
  SidebandWrite(Port, Register, (SidebandRead(Port, Register) & ~Clear) | Set);
}

VOID SidebandWrite(UINT8 Port, UINT32 Register, UINT32 Value) {
  WriteMmio32(SIDEBAND_EXTENSION, Register & 0xFFFFFF00);
  WriteMmio32(SIDEBAND_DATA, Value);
  WriteMmio32(SIDEBAND_CONTROL, SidebandControlWord(SIDEBAND_OPCODE_WRITE, Port, Register));
}
