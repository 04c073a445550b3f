// The SCL and SDA lines of the I2C buses as a Value Change Dump (IEEE 1364),
// timescale 1 ns, for GTKWave or PulseView: signals sclN and sdaN of every
// bus N that carried traffic; both lines idle high (pulled up). Beside them,
// in a scope of their own, two markers: `call`, high while a PMIC call runs
// (from the call to its return), and `pu_bus6`, high while the power unit's
// own firmware uses bus 6.
#pragma once
#include <ostream>
#include <vector>

#include "model/devices/power_unit.h"
#include "tools/platsim/bus_timeline.h"
#include "tools/platsim/session.h"
#include "tools/platsim/time_budget.h"

namespace platsim {

struct VcdMarkers {
  std::vector<Interval> calls;
  std::vector<model::BusWindow> powerUnitBus;
};

// The PMIC calls (not the boot) and the power unit's windows of a run.
VcdMarkers vcdMarkers(const Session &session);
void writeVcd(const std::vector<BusTimeline> &buses, const VcdMarkers &markers, std::ostream &out);

}  // namespace platsim
