// The SCL and SDA lines of the I2C buses as a Value Change Dump (IEEE 1364),
// timescale 1 ns, for GTKWave or PulseView: signals sclN and sdaN of every
// bus N that carried traffic; both lines idle high (pulled up).
#pragma once
#include <ostream>
#include <vector>

#include "tools/platsim/bus_timeline.h"

namespace platsim {

void writeVcd(const std::vector<BusTimeline> &buses, std::ostream &out);

}  // namespace platsim
