// The I2C controllers' FIFO waits as the hardware saw them: a run of reads of
// a controller's status registers (status, raw interrupts, transmit level)
// with nothing else done to that controller, and how the run ended. A run
// that stopped while the reading it waited on was still unchanged is a
// FIFO time-out: receive data never came for a queued read command, the
// transmit FIFO never had room, or it never drained.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "model/core/trace.h"
#include "model/devices/machine.h"

namespace platsim {

class FifoWaitWatch {
 public:
  // An access to the register at `offset` of bus `bus`'s controller.
  void access(unsigned bus, std::uint64_t offset, const model::PrimitiveAccess &access);
  // The call ended: the runs still open end with it. The time-outs since the last call.
  std::size_t endCall();

 private:
  struct Controller {
    std::size_t readsQueued = 0;  // read commands written, their bytes not yet taken
    // The run of status polls in progress: how many readings in a row, up to
    // the last, lacked what a wait looks for.
    std::size_t noData = 0, noRoom = 0, undrained = 0;
    bool aborted = false;  // a transmit abort ends the wait as a failed transfer, not a time-out
  };
  void endRun(Controller &c);

  std::array<Controller, model::kI2cBusCount> controllers_{};
  std::size_t timeouts_ = 0;
};

}  // namespace platsim
