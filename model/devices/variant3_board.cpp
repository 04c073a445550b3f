/*
 * Builds the board's devices, puts them on the PMIC bus and returns shared handles, through which
 * a caller can still adjust them.
 */
#include "model/devices/variant3_board.h"

namespace model {

Variant3Board Variant3Board::attach(MachineConfig &machine, const Variant3BoardConfig &config) {
  Variant3Board board;
  board.pmic = std::make_shared<Variant3Pmic>(config.pmic);
  // Needs the finished PMIC, since the companion reports its completions to it.
  board.companion = std::make_shared<Variant3Companion>(config.companion, board.pmic);
  Variant3Pmic::attach(board.pmic, machine);
  Variant3Companion::attach(board.companion, machine);
  for (std::size_t i = 0; i < kFurtherAddresses.size(); i++) {
    board.further[i] = std::make_shared<RegisterFileDevice>();
    machine.devices.push_back({kPmicBus, kFurtherAddresses[i], board.further[i]});
  }
  return board;
}

}  // namespace model
