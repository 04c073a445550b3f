// Report lines are gathered in one buffer and written with a single
// OutputString per line; the hex dumps keep lines below 80 columns.
#include "console.h"

namespace {

constexpr UINTN LINE_CAPACITY = 160;

EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *gConOut;
CHAR16 gLine[LINE_CAPACITY + 3];  // room for CR, LF and NUL
UINTN gLength;

// The terminator goes in at gLength, so stale characters of a longer earlier line are not shown;
// resetting the count starts the next line empty.
void Flush() {
  gLine[gLength] = 0;
  gConOut->OutputString(gConOut, gLine);
  gLength = 0;
}

void Put(CHAR16 Character) {
  // Testing before storing keeps gLength at or below LINE_CAPACITY, which leaves Flush a slot for
  // its NUL.
  if (gLength == LINE_CAPACITY) {
    Flush();  // an over-long line is split rather than truncated
  }
  gLine[gLength++] = Character;
}

void PutHexDigit(UINT64 Nibble) { Put(static_cast<CHAR16>(Nibble < 10 ? '0' + Nibble : 'A' + Nibble - 10)); }

}  // namespace

void ConsoleInit(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut) {
  gConOut = ConOut;
  gLength = 0;
}

void ConsoleBeginLine(const char *Tag) {
  Put('#');
  Put('H');
  // ConsoleText supplies the blank between "#H" and the tag.
  ConsoleText(Tag);
}

void ConsoleText(const char *Text) {
  Put(' ');
  for (; *Text != 0; ++Text) {
    Put(static_cast<CHAR16>(*Text));
  }
}

void ConsoleText16(const CHAR16 *Text) {
  Put(' ');
  for (; *Text != 0; ++Text) {
    Put(*Text < 0x80 ? *Text : u'?');
  }
}

void ConsoleHex(UINT64 Value, UINTN Digits) {
  Put(' ');
  UINTN Count = 16;
  // Leading zeros are dropped until Digits remain: 0x1F with Digits 3 prints "01F", while 0x1234
  // keeps all four digits. With Digits 1, zero still prints "0".
  while (Count > Digits && ((Value >> ((Count - 1) * 4)) & 0xF) == 0) {
    --Count;
  }
  while (Count > 0) {
    --Count;
    PutHexDigit((Value >> (Count * 4)) & 0xF);
  }
}

void ConsoleGuid(const EFI_GUID &Guid) {
  Put(' ');
  // Unlike ConsoleHex, this keeps every leading zero and adds no blank, so the groups have fixed
  // widths.
  auto Digits = [](UINT64 Value, UINTN Count) {
    while (Count > 0) {
      --Count;
      PutHexDigit((Value >> (Count * 4)) & 0xF);
    }
  };
  Digits(Guid.Data1, 8);
  Put('-');
  Digits(Guid.Data2, 4);
  Put('-');
  Digits(Guid.Data3, 4);
  Put('-');
  for (UINTN Index = 0; Index < 8; ++Index) {
    if (Index == 2) {
      Put('-');
    }
    Digits(Guid.Data4[Index], 2);
  }
}

void ConsoleBytes(const UINT8 *Bytes, UINTN Length) {
  Put(' ');
  for (UINTN Index = 0; Index < Length; ++Index) {
    PutHexDigit(Bytes[Index] >> 4);
    PutHexDigit(Bytes[Index] & 0xF);
  }
}

void ConsoleSignature(UINT32 Signature) {
  Put(' ');
  for (UINTN Index = 0; Index < 4; ++Index) {
    // The low byte comes first, so 0x5449504C prints as "LPIT".
    const char Character = static_cast<char>(Signature >> (8 * Index));
    Put(Character > ' ' && Character <= '~' ? Character : '.');
  }
}

void ConsoleEndLine() {
  Put('\r');
  Put('\n');
  Flush();
}

void ConsoleDump(const UINT8 *Bytes, UINTN Length) {
  constexpr UINTN BYTES_PER_LINE = 32;  // 64 digits: every line stays below 80 columns
  for (UINTN Offset = 0; Offset < Length; Offset += BYTES_PER_LINE) {
    ConsoleBeginLine("DATA");
    ConsoleHex(Offset, 3);
    // The last line may be shorter: 70 bytes give lines at offsets 000, 020 and 040 with 32, 32
    // and 6 bytes. A zero Length writes no line.
    ConsoleBytes(Bytes + Offset, Length - Offset < BYTES_PER_LINE ? Length - Offset : BYTES_PER_LINE);
    ConsoleEndLine();
  }
}

void ConsoleReport(const char *Tag, UINT64 Value) {
  ConsoleBeginLine(Tag);
  ConsoleHex(Value);
  ConsoleEndLine();
}

void ConsoleSetupError(const char *What, EFI_STATUS Status) {
  ConsoleBeginLine("SETUP_ERROR");
  ConsoleText(What);
  ConsoleHex(Status);
  ConsoleEndLine();
}
