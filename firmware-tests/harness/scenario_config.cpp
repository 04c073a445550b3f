// A strict reader for the runner's scenario file: any line it does not fully
// understand is an error, so a typo in the runner cannot silently drop part
// of a scenario.
#include "scenario_config.h"

namespace {

// A cursor over one line.
struct Cursor {
  // The first unread character; End is one past the last. The text is not NUL-terminated at End,
  // so each read must be preceded by a comparison with End.
  const char *Position;
  const char *End;
};

bool AtEnd(const Cursor &Line) { return Line.Position == Line.End; }

// The next blank-separated field; false when the line has none left.
bool NextField(Cursor &Line, Cursor &Field) {
  if (AtEnd(Line)) {
    return false;
  }
  Field.Position = Line.Position;
  while (Line.Position != Line.End && *Line.Position != ' ') {
    ++Line.Position;
  }
  Field.End = Line.Position;
  if (Line.Position != Line.End) {
    ++Line.Position;  // the separating blank
  }
  // Two blanks in a row yield an empty field and thus false, so fields must be separated by
  // exactly one blank.
  return Field.Position != Field.End;
}

// Matches the whole field: for the word "hob_list", both "hob" and "hob_lists" fail.
bool FieldIs(const Cursor &Field, const char *Word) {
  const char *Position = Field.Position;
  for (; *Word != 0; ++Word, ++Position) {
    if (Position == Field.End || *Position != *Word) {
      return false;
    }
  }
  return Position == Field.End;
}

int HexDigit(char Character) {
  if (Character >= '0' && Character <= '9') return Character - '0';
  if (Character >= 'a' && Character <= 'f') return Character - 'a' + 10;
  if (Character >= 'A' && Character <= 'F') return Character - 'A' + 10;
  return -1;
}

// A hexadecimal number of 1 to MaxDigits digits making up the whole field.
bool ParseHex(const Cursor &Field, UINTN MaxDigits, UINT64 &Value) {
  // The digit limit bounds the value: 2 digits fit a UINT8, 8 a UINT32 and 16 fill the UINT64
  // without shifting bits out. This is what makes the callers' narrowing casts lossless.
  UINTN Digits = static_cast<UINTN>(Field.End - Field.Position);
  if (Digits == 0 || Digits > MaxDigits) {
    return false;
  }
  Value = 0;
  // A bad digit ends the loop with Value partly built, so callers may use it only after true.
  for (const char *Position = Field.Position; Position != Field.End; ++Position) {
    int Digit = HexDigit(*Position);
    if (Digit < 0) {
      return false;
    }
    Value = (Value << 4) | static_cast<UINT64>(Digit);
  }
  return true;
}

bool NextHex(Cursor &Line, UINTN MaxDigits, UINT64 &Value) {
  Cursor Field;
  return NextField(Line, Field) && ParseHex(Field, MaxDigits, Value);
}

// Hex data, two digits per byte; "-" stands for no bytes.
bool NextData(Cursor &Line, UINT8 *Data, UINTN Capacity, UINTN &Size) {
  Cursor Field;
  if (!NextField(Line, Field)) {
    return false;
  }
  if (FieldIs(Field, "-")) {
    Size = 0;
    return true;
  }
  UINTN Digits = static_cast<UINTN>(Field.End - Field.Position);
  // An odd digit count would leave half a byte. The capacity test comes before the first write to
  // Data.
  if (Digits % 2 != 0 || Digits / 2 > Capacity) {
    return false;
  }
  for (UINTN Index = 0; Index < Digits / 2; ++Index) {
    int High = HexDigit(Field.Position[2 * Index]);
    int Low = HexDigit(Field.Position[2 * Index + 1]);
    if (High < 0 || Low < 0) {
      return false;
    }
    Data[Index] = static_cast<UINT8>((High << 4) | Low);
  }
  // Set only once every digit has been accepted; after a failure Data may be partly overwritten
  // while Size keeps its old value.
  Size = Digits / 2;
  return true;
}

// Registry form XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX; the first three groups
// are stored little-endian by the EFI_GUID layout, the last two as bytes.
bool NextGuid(Cursor &Line, EFI_GUID &Guid) {
  Cursor Field;
  // 32 digits and 4 hyphens make 36 characters. Checking this first keeps the fixed indexes below
  // inside the field.
  if (!NextField(Line, Field) || Field.End - Field.Position != 36) {
    return false;
  }
  const char *Text = Field.Position;
  if (Text[8] != '-' || Text[13] != '-' || Text[18] != '-' || Text[23] != '-') {
    return false;
  }
  UINT64 Data1, Data2, Data3, Clock, Node;
  // Each group is parsed over its full width, so a misplaced hyphen fails as a bad digit.
  if (!ParseHex({Text, Text + 8}, 8, Data1) || !ParseHex({Text + 9, Text + 13}, 4, Data2) ||
      !ParseHex({Text + 14, Text + 18}, 4, Data3) || !ParseHex({Text + 19, Text + 23}, 4, Clock) ||
      !ParseHex({Text + 24, Text + 36}, 12, Node)) {
    return false;
  }
  Guid.Data1 = static_cast<UINT32>(Data1);
  Guid.Data2 = static_cast<UINT16>(Data2);
  Guid.Data3 = static_cast<UINT16>(Data3);
  // The high byte comes first, as in the text: "8C2C" gives 0x8C, then 0x2C. The node loop does
  // the same with shifts from 40 down to 0.
  Guid.Data4[0] = static_cast<UINT8>(Clock >> 8);
  Guid.Data4[1] = static_cast<UINT8>(Clock);
  for (UINTN Index = 0; Index < 6; ++Index) {
    Guid.Data4[2 + Index] = static_cast<UINT8>(Node >> (8 * (5 - Index)));
  }
  return true;
}

bool IsPrintable(char Character) { return Character >= ' ' && Character <= '~'; }

// Characters of printable ASCII from Position to End, widened to CHAR16 and
// NUL-terminated; false when they do not fit in Capacity CHAR16s.
bool Widen(const char *Position, const char *End, CHAR16 *Out, UINTN Capacity) {
  // Equality is refused too, because the NUL needs a place: a capacity of 4 holds three
  // characters.
  if (static_cast<UINTN>(End - Position) >= Capacity) {
    return false;
  }
  UINTN Length = 0;
  for (; Position != End; ++Position) {
    if (!IsPrintable(*Position)) {
      return false;
    }
    Out[Length++] = static_cast<CHAR16>(*Position);
  }
  Out[Length] = 0;
  return true;
}

// A field without blanks (a variable name, a file path), widened to CHAR16.
bool NextWord16(Cursor &Line, CHAR16 *Out, UINTN Capacity) {
  Cursor Field;
  return NextField(Line, Field) && Widen(Field.Position, Field.End, Out, Capacity);
}

// Everything left on the line, blanks included, widened to CHAR16.
bool RestOfLine16(Cursor &Line, CHAR16 *Out, UINTN Capacity) {
  // At least one character must be left, so an empty rest is an error rather than an empty string.
  if (AtEnd(Line) || !Widen(Line.Position, Line.End, Out, Capacity)) {
    return false;
  }
  Line.Position = Line.End;
  return true;
}

// An ACPI signature of four characters, as the little-endian UINT32 the
// description header holds.
bool NextSignature(Cursor &Line, UINT32 &Signature) {
  Cursor Field;
  if (!NextField(Line, Field) || Field.End - Field.Position != 4) {
    return false;
  }
  Signature = 0;
  for (UINTN Index = 0; Index < 4; ++Index) {
    if (!IsPrintable(Field.Position[Index])) {
      return false;
    }
    // The first character lands in the low byte: "LPIT" becomes 0x5449504C.
    Signature |= static_cast<UINT32>(static_cast<UINT8>(Field.Position[Index])) << (8 * Index);
  }
  return true;
}

// Reads the name and GUID that all three actions share, and attributes and data for Write alone.
// Extra fields after Delete or Keep stay unread, and ParseLine rejects the line for them.
bool ParseVariable(Cursor &Line, VariableAction Action, Scenario &Out) {
  if (Out.VariableCount == SCENARIO_VARIABLE_CAPACITY) {
    return false;
  }
  // The slot is filled in place but counted only at the end, so a line that fails does not raise
  // VariableCount.
  ScenarioVariable &Variable = Out.Variables[Out.VariableCount];
  Variable.Action = Action;
  if (!NextWord16(Line, Variable.Name, VARIABLE_NAME_CAPACITY) || !NextGuid(Line, Variable.Guid)) {
    return false;
  }
  if (Action == VariableAction::Write) {
    UINT64 Attributes;
    if (!NextHex(Line, 8, Attributes) ||
        !NextData(Line, Variable.Data, VARIABLE_DATA_CAPACITY, Variable.Size)) {
      return false;
    }
    Variable.Attributes = static_cast<UINT32>(Attributes);
  }
  ++Out.VariableCount;
  return true;
}

// Handles one directive and its operands. Members are assigned even when an operand was bad, so
// Out is meaningful only if the result is true. Repeating a directive with operands overwrites its
// earlier values, whereas variable lines accumulate.
bool ParseLine(Cursor Line, Scenario &Out) {
  Cursor Directive;
  if (!NextField(Line, Directive)) {
    return AtEnd(Line);  // an empty line
  }
  // Zeroed so that the assignments below have defined values when parsing stops early.
  UINT64 First = 0, Second = 0;
  bool Parsed;
  if (FieldIs(Directive, "hob_list")) {
    Cursor Word;
    Parsed = NextField(Line, Word) && (FieldIs(Word, "present") || FieldIs(Word, "absent"));
    Out.HobListPresent = Parsed && FieldIs(Word, "present");
  } else if (FieldIs(Directive, "platform_info")) {
    Parsed = NextHex(Line, 2, First) && NextHex(Line, 2, Second);
    Out.PlatformInfoPresent = true;
    Out.BoardId = static_cast<UINT8>(First);
    Out.PmicType = static_cast<UINT8>(Second);
  } else if (FieldIs(Directive, "pram_hob")) {
    Parsed = NextHex(Line, 16, First);
    Out.PramHobPresent = true;
    Out.PramBase = First;
  } else if (FieldIs(Directive, "variable")) {
    Parsed = ParseVariable(Line, VariableAction::Write, Out);
  } else if (FieldIs(Directive, "delete")) {
    Parsed = ParseVariable(Line, VariableAction::Delete, Out);
  } else if (FieldIs(Directive, "keep")) {
    Parsed = ParseVariable(Line, VariableAction::Keep, Out);
  } else if (FieldIs(Directive, "acpi_support")) {
    Parsed = Out.AcpiSupport = true;
  } else if (FieldIs(Directive, "nvs_area")) {
    Parsed = Out.NvsArea = true;
  } else if (FieldIs(Directive, "platform_policy")) {
    Parsed = NextHex(Line, 2, First);
    Out.PlatformPolicy = true;
    Out.PolicyByte = static_cast<UINT8>(First);
  } else if (FieldIs(Directive, "reserve_memory")) {
    Parsed = NextHex(Line, 16, First) && NextHex(Line, 16, Second);
    Out.ReserveMemory = true;
    Out.ReserveBase = First;
    Out.ReserveSize = Second;
  } else if (FieldIs(Directive, "corrupt_table")) {
    Parsed = NextSignature(Line, Out.CorruptSignature) && NextHex(Line, 8, First);
    Out.CorruptTable = true;
    Out.CorruptOffset = static_cast<UINT32>(First);
  } else if (FieldIs(Directive, "linux")) {
    // The path ends at the first blank; everything after it, further blanks included, is the
    // command line.
    Parsed = NextWord16(Line, Out.KernelPath, KERNEL_PATH_CAPACITY) &&
             RestOfLine16(Line, Out.KernelCommandLine, KERNEL_COMMAND_LINE_CAPACITY);
    Out.Linux = true;
  } else {
    Parsed = false;
  }
  // Operands left over make the line an error, even if the ones before them were valid.
  return Parsed && AtEnd(Line);
}

}  // namespace

// Returns 0 on success, or the number of the first bad line, counted from 1. Parsing stops there,
// leaving Out with the effects of the lines before it and perhaps part of the bad one.
UINTN ParseScenario(const char *Text, UINTN Length, Scenario &Out) {
  // Starts from the defaults, so nothing from an earlier parse remains.
  Out = Scenario{};
  const char *End = Text + Length;
  UINTN LineNumber = 0;
  while (Text != End) {
    ++LineNumber;
    const char *LineEnd = Text;
    while (LineEnd != End && *LineEnd != '\n') {
      ++LineEnd;
    }
    Cursor Line{Text, LineEnd};
    // Drops the CR of a CR LF ending, which would otherwise become part of the last field.
    if (Line.End != Line.Position && Line.End[-1] == '\r') {
      --Line.End;
    }
    if (!ParseLine(Line, Out)) {
      return LineNumber;
    }
    // The last line may lack its LF; a final LF does not produce another empty line.
    Text = LineEnd == End ? End : LineEnd + 1;
  }
  return 0;
}
