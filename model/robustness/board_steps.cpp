#include "model/robustness/board_steps.h"

#include <algorithm>
#include <initializer_list>

#include <fmt/format.h>

#include "model/devices/machine.h"
#include "model/robustness/hob_walk.h"
#include "startup/platform_info.h"

namespace model {

namespace {

constexpr std::uint16_t kPrimary = 0x6E, kSecondary = 0x5E, kCompanion = 0x4F;

// The first register byte of a segment addressed on bus 6: the register a
// write or a read's address phase names.
bool names(const I2cTransaction &segment, std::uint16_t address, std::initializer_list<std::uint8_t> registers) {
  return segment.bus == kPmicBus && segment.address == address && !segment.read && !segment.bytes.empty() &&
         std::find(registers.begin(), registers.end(), segment.bytes.front()) != registers.end();
}

// Board 8's settings: the secondary address's register 0x17 and its
// indirect window, registers 0x24 to 0x28, which no other step touches.
bool isBoard8Step(const I2cTransaction &s) { return names(s, kSecondary, {0x17, 0x24, 0x25, 0x26, 0x27, 0x28}); }
// Boards 9 and 10: 0x6E:0xCD, 0x6E:0x9D and 0x4F:0xCC.
bool isBoard9Or10Step(const I2cTransaction &s) { return names(s, kPrimary, {0xCD, 0x9D}) || names(s, kCompanion, {0xCC}); }
// Steps that follow the board's own: 0x5E:0x1D after board 8's, the read
// of 0x6E:0x21 after those of boards 9 and 10.
bool isAfterBoard8(const I2cTransaction &s) { return names(s, kSecondary, {0x1D}); }
bool isAfterBoard9Or10(const I2cTransaction &s) { return names(s, kPrimary, {0x21}); }

enum class Board { Other, Eight, NineOrTen };

const char *describe(Board board) {
  switch (board) {
    case Board::Eight: return "board 8's";
    case Board::NineOrTen: return "board 9 and 10's";
    case Board::Other: break;
  }
  return "no board's";
}

}  // namespace

std::optional<Violation> checkBoardSteps(std::span<const std::uint8_t> hobList, std::span<const I2cTransaction> wire) {
  static const EFI_GUID platformInfoGuid = PLATFORM_INFO_HOB_GUID;
  constexpr std::size_t kBoardIdAt = __builtin_offsetof(PLATFORM_INFO, BoardId);
  const auto info = firstGuidHobHolding(hobList, platformInfoGuid, kBoardIdAt + 1);
  const std::optional<std::uint8_t> boardId =
      info ? std::optional<std::uint8_t>(hobList[info->offset + sizeof(EFI_HOB_GUID_TYPE) + kBoardIdAt]) : std::nullopt;
  const Board wanted = boardId == 8 ? Board::Eight : (boardId == 9 || boardId == 10) ? Board::NineOrTen : Board::Other;

  const auto any = [&](bool (*is)(const I2cTransaction &)) { return std::any_of(wire.begin(), wire.end(), is); };
  const bool board8 = any(isBoard8Step), board9Or10 = any(isBoard9Or10Step);
  const std::string listSays =
      boardId ? fmt::format("the first platform-information HOB gives BoardId {}", *boardId)
              : std::string("the list holds no platform-information HOB with a BoardId");
  if ((board8 && wanted != Board::Eight) || (board9Or10 && wanted != Board::NineOrTen))
    return Violation{"HOB walk", fmt::format("InitPlatform made {} steps; {}", describe(board8 ? Board::Eight : Board::NineOrTen), listSays)};

  // A step the board needs may be missing from the wire only where the bus
  // failed: the call is held to it when a later step went out and no
  // segment to the devices the board's steps address was refused.
  const auto refused = [&](std::initializer_list<std::uint16_t> addresses) {
    return std::any_of(wire.begin(), wire.end(), [&](const I2cTransaction &s) {
      return s.bus == kPmicBus && !s.acked && std::find(addresses.begin(), addresses.end(), s.address) != addresses.end();
    });
  };
  const bool whole = wanted == Board::Eight ? !refused({kSecondary}) : !refused({kPrimary, kCompanion});
  const bool missing = (wanted == Board::Eight && !board8 && any(isAfterBoard8)) ||
                       (wanted == Board::NineOrTen && !board9Or10 && any(isAfterBoard9Or10));
  if (whole && missing)
    return Violation{"HOB walk", fmt::format("InitPlatform made none of {} steps; {}", describe(wanted), listSays)};
  return std::nullopt;
}

}  // namespace model
