// PLACEHOLDER — replaced by the SoC hardware model (owner: hardware-model helper).
#pragma once
#include "model/core/clock.h"
#include "model/core/trace.h"

namespace model {

struct MachineConfig {};

class Machine {
 public:
  Machine(const MachineConfig &, Clock &, Trace &) {}
};

}  // namespace model
