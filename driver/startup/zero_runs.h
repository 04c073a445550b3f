// Load values kept as runs of zero bytes and literal bytes. Most bytes of
// the ACPI templates and of the I2C controller records are zero; stored in
// full they would take up the file as initialised data. The compiler packs
// a structure's load value into a stream of runs, and the driver unpacks it
// into the (zero-filled) global when it starts, before anything reads it.
//
// The stream is a sequence of pairs: a count of zero bytes, a count of
// literal bytes, then the literal bytes; each count is at most 255.
#pragma once
#include "uefi/base_types.h"

template <UINTN Size>
struct ZERO_RUN_BYTES {
  UINT8 Bytes[Size];
};

// The bytes of a structure's value, for the packing below.
template <typename Value>
constexpr ZERO_RUN_BYTES<sizeof(Value)> BytesOfValue(const Value &Load) {
  return __builtin_bit_cast(ZERO_RUN_BYTES<sizeof(Value)>, Load);
}

// Walks Bytes as the packing cuts it; calls Emit with each stream byte.
// A literal run ends at the first pair of zero bytes (a lone zero is
// cheaper as a literal than as a pair of counts).
template <UINTN Size, typename Emitter>
constexpr VOID WalkZeroRuns(const ZERO_RUN_BYTES<Size> &Data, Emitter Emit) {
  UINTN Index = 0;
  while (Index < Size) {
    UINTN Zeros = 0;
    while (Index < Size && Data.Bytes[Index] == 0 && Zeros < 255) {
      Zeros++;
      Index++;
    }
    UINTN Literals = 0;
    while (Index + Literals < Size && Literals < 255 &&
           !(Data.Bytes[Index + Literals] == 0 &&
             (Index + Literals + 1 == Size || Data.Bytes[Index + Literals + 1] == 0))) {
      Literals++;
    }
    Emit(static_cast<UINT8>(Zeros));
    Emit(static_cast<UINT8>(Literals));
    for (UINTN Literal = 0; Literal < Literals; Literal++) Emit(Data.Bytes[Index++]);
  }
}

template <UINTN Size>
constexpr UINTN ZeroRunsLength(const ZERO_RUN_BYTES<Size> &Data) {
  UINTN Length = 0;
  WalkZeroRuns(Data, [&Length](UINT8) { Length++; });
  return Length;
}

template <UINTN Length, UINTN Size>
constexpr ZERO_RUN_BYTES<Length> PackZeroRuns(const ZERO_RUN_BYTES<Size> &Data) {
  ZERO_RUN_BYTES<Length> Packed = {};
  UINTN Next = 0;
  WalkZeroRuns(Data, [&Packed, &Next](UINT8 Byte) { Packed.Bytes[Next++] = Byte; });
  return Packed;
}

// Name: the packed stream of the constant Load, a constant array of the
// stream's length.
#define ZERO_RUNS_OF(Name, Load)                                      \
  static constexpr auto Name##Bytes = BytesOfValue(Load);             \
  static constexpr auto Name = PackZeroRuns<ZeroRunsLength(Name##Bytes)>(Name##Bytes)

// Writes the Size bytes that Packed describes at Destination.
VOID UnpackZeroRuns(VOID *Destination, UINTN Size, const UINT8 *Packed);
