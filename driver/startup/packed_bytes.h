// Load values kept packed. Most bytes of the ACPI templates and of the I2C
// controller records are zero, and their records repeat one another; stored
// in full they would take up the file as initialised data. The compiler
// packs a structure's load value into a byte stream, and the driver unpacks
// it into the global when it starts, before anything reads it.
//
// The stream is a sequence of tokens:
//   0x00..0x3F  Token + 1 zero bytes;
//   0x40..0x7F  Token - 0x3F literal bytes, which follow the token;
//   0x80..0xFF  Token - 0x7F bytes copied from the bytes already unpacked,
//               starting the number of bytes back that the next byte gives.
#pragma once
#include "uefi/base_types.h"

#define PACKED_ZEROS_MAX    64
#define PACKED_LITERALS     0x40
#define PACKED_LITERALS_MAX 64
#define PACKED_COPY         0x80
#define PACKED_COPY_MAX     128
#define PACKED_COPY_MIN     3    // a shorter copy costs as much as its literals
#define PACKED_DISTANCE_MAX 255

template <UINTN Size>
struct PACKED_BYTES {
  UINT8 Bytes[Size];
};

// The bytes of a structure's value, for the packing below.
template <typename Value>
constexpr PACKED_BYTES<sizeof(Value)> BytesOfValue(const Value &Load) {
  return __builtin_bit_cast(PACKED_BYTES<sizeof(Value)>, Load);
}

template <UINTN Size>
constexpr UINTN ZeroRunAt(const PACKED_BYTES<Size> &Data, UINTN At) {
  UINTN Length = 0;
  while (At + Length < Size && Length < PACKED_ZEROS_MAX && Data.Bytes[At + Length] == 0) Length++;
  return Length;
}

// The longest copy that can produce the bytes at At, and its distance.
template <UINTN Size>
constexpr VOID LongestCopyAt(const PACKED_BYTES<Size> &Data, UINTN At, UINTN *Length, UINTN *Distance) {
  *Length = 0;
  *Distance = 0;
  for (UINTN Back = 1; Back <= At && Back <= PACKED_DISTANCE_MAX; Back++) {
    UINTN Match = 0;
    while (At + Match < Size && Match < PACKED_COPY_MAX && Data.Bytes[At + Match] == Data.Bytes[At + Match - Back]) {
      Match++;
    }
    if (Match > *Length) {
      *Length = Match;
      *Distance = Back;
    }
  }
}

// Walks Data as the packing cuts it, greedily; calls Emit with each stream byte.
template <UINTN Size, typename Emitter>
constexpr VOID WalkPacking(const PACKED_BYTES<Size> &Data, Emitter Emit) {
  UINTN At = 0;
  while (At < Size) {
    const UINTN Zeros = ZeroRunAt(Data, At);
    UINTN Copy = 0, Distance = 0;
    LongestCopyAt(Data, At, &Copy, &Distance);
    if (Copy >= PACKED_COPY_MIN && Copy > Zeros) {
      Emit(static_cast<UINT8>(PACKED_COPY + Copy - 1));
      Emit(static_cast<UINT8>(Distance));
      At += Copy;
    } else if (Zeros >= 2 || (Zeros == 1 && At + 1 == Size)) {
      Emit(static_cast<UINT8>(Zeros - 1));
      At += Zeros;
    } else {
      // Literals up to where a zero run or a copy pays off.
      UINTN Literals = 1;
      while (At + Literals < Size && Literals < PACKED_LITERALS_MAX) {
        LongestCopyAt(Data, At + Literals, &Copy, &Distance);
        if (ZeroRunAt(Data, At + Literals) >= 2 || Copy >= PACKED_COPY_MIN) break;
        Literals++;
      }
      Emit(static_cast<UINT8>(PACKED_LITERALS + Literals - 1));
      for (UINTN Index = 0; Index < Literals; Index++) Emit(Data.Bytes[At++]);
    }
  }
}

template <UINTN Size>
constexpr UINTN PackedLength(const PACKED_BYTES<Size> &Data) {
  UINTN Length = 0;
  WalkPacking(Data, [&Length](UINT8) { Length++; });
  return Length;
}

template <UINTN Length, UINTN Size>
constexpr PACKED_BYTES<Length> PackBytes(const PACKED_BYTES<Size> &Data) {
  PACKED_BYTES<Length> Packed = {};
  UINTN Next = 0;
  WalkPacking(Data, [&Packed, &Next](UINT8 Byte) { Packed.Bytes[Next++] = Byte; });
  return Packed;
}

// Name: the packed stream of the constant Load, a constant array of the
// stream's length.
#define PACKED_LOAD_VALUE(Name, Load)                     \
  static constexpr auto Name##Bytes = BytesOfValue(Load); \
  BYTE_DATA static constexpr auto Name = PackBytes<PackedLength(Name##Bytes)>(Name##Bytes)

// Writes the Size bytes that Packed describes at Destination.
VOID UnpackBytes(VOID *Destination, UINTN Size, const UINT8 *Packed);
