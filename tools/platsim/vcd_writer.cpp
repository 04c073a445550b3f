#include "tools/platsim/vcd_writer.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace platsim {

namespace {

struct Change {
  model::Nanoseconds at;
  std::size_t signal;  // index into the declared signals
  bool level;
};

// One SCL cell from `begin` to `end`: SCL low for the first part, then high;
// SDA moves in the middle of the low part, or (for START and STOP) in the
// middle of the high part, where it makes the condition.
class CellDrawer {
 public:
  CellDrawer(std::size_t scl, std::size_t sda, double highShare, std::vector<Change> &out)
      : scl_(scl), sda_(sda), highShare_(highShare), out_(out) {}

  void bit(model::Nanoseconds begin, model::Nanoseconds end, bool level, bool clockFalls) {
    const auto rise = riseOf(begin, end);
    out_.push_back({begin + (rise - begin) / 2, sda_, level});
    out_.push_back({rise, scl_, true});
    if (clockFalls) out_.push_back({end, scl_, false});
  }
  // SDA set during the low part, then changed while SCL is high.
  void condition(model::Nanoseconds begin, model::Nanoseconds end, bool before, bool after, bool clockFalls) {
    const auto rise = riseOf(begin, end);
    out_.push_back({begin + (rise - begin) / 2, sda_, before});
    out_.push_back({rise, scl_, true});
    out_.push_back({rise + (end - rise) / 2, sda_, after});
    if (clockFalls) out_.push_back({end, scl_, false});
  }

 private:
  [[nodiscard]] model::Nanoseconds riseOf(model::Nanoseconds begin, model::Nanoseconds end) const {
    return begin + static_cast<model::Nanoseconds>(std::llround(static_cast<double>(end - begin) * (1.0 - highShare_)));
  }
  std::size_t scl_, sda_;
  double highShare_;
  std::vector<Change> &out_;
};

void draw(const BusTimeline &bus, std::size_t scl, std::size_t sda, std::vector<Change> &out) {
  CellDrawer cell(scl, sda, bus.highShare, out);
  for (const auto &phase : bus.phases) {
    switch (phase.kind) {
      case WirePhaseKind::Start:
      case WirePhaseKind::RepeatedStart: cell.condition(phase.begin, phase.end, true, false, true); break;
      case WirePhaseKind::Stop: cell.condition(phase.begin, phase.end, false, true, false); break;
      case WirePhaseKind::Byte: {
        const model::Nanoseconds length = phase.end - phase.begin;
        for (unsigned i = 0; i < 9; i++) {
          const model::Nanoseconds from = phase.begin + length * i / 9, to = phase.begin + length * (i + 1) / 9;
          const bool level = i < 8 ? ((phase.byte >> (7 - i)) & 1) != 0 : !phase.acked;
          cell.bit(from, to, level, true);
        }
        break;
      }
    }
  }
}

// Printable short identifiers of VCD signals: "!", "\"", ...
std::string identifier(std::size_t index) { return std::string(1, static_cast<char>('!' + index)); }

}  // namespace

VcdMarkers vcdMarkers(const Session &session) {
  VcdMarkers markers{{}, session.powerUnitBus};
  for (std::size_t i = 1; i < session.operations.size(); i++)
    markers.calls.push_back({session.operations[i].begin, session.operations[i].end});
  return markers;
}

void writeVcd(const std::vector<BusTimeline> &buses, const VcdMarkers &markers, std::ostream &out) {
  std::vector<Change> changes;
  out << "$version platsim $end\n$timescale 1 ns $end\n$scope module i2c $end\n";
  for (std::size_t i = 0; i < buses.size(); i++) {
    out << fmt::format("$var wire 1 {} scl{} $end\n", identifier(2 * i), buses[i].bus);
    out << fmt::format("$var wire 1 {} sda{} $end\n", identifier(2 * i + 1), buses[i].bus);
    draw(buses[i], 2 * i, 2 * i + 1, changes);
  }
  out << "$upscope $end\n";
  const std::size_t call = 2 * buses.size(), powerUnit = call + 1;
  out << fmt::format("$scope module platsim $end\n$var wire 1 {} call $end\n$var wire 1 {} pu_bus6 $end\n$upscope $end\n",
                     identifier(call), identifier(powerUnit));
  out << "$enddefinitions $end\n";
  auto mark = [&](std::size_t signal, model::Nanoseconds from, model::Nanoseconds to) {
    if (to <= from) return;
    changes.push_back({from, signal, true});
    changes.push_back({to, signal, false});
  };
  for (const auto &c : markers.calls) mark(call, c.begin, c.end);
  for (const auto &w : markers.powerUnitBus) mark(powerUnit, w.start, w.end);

  // Both lines of every bus start high, the markers low; a change to the level a line already has is left out.
  std::vector<bool> level(2 * buses.size() + 2, true);
  level[call] = level[powerUnit] = false;
  out << "#0\n$dumpvars\n";
  for (std::size_t s = 0; s < level.size(); s++) out << (level[s] ? "1" : "0") << identifier(s) << "\n";
  out << "$end\n";
  std::stable_sort(changes.begin(), changes.end(), [](const Change &a, const Change &b) { return a.at < b.at; });
  std::optional<model::Nanoseconds> stamped;
  model::Nanoseconds last = 0;
  for (const auto &c : changes) {
    if (level[c.signal] == c.level) continue;
    level[c.signal] = c.level;
    if (stamped != c.at) {
      out << "#" << c.at << "\n";
      stamped = c.at;
    }
    out << (c.level ? "1" : "0") << identifier(c.signal) << "\n";
    last = c.at;
  }
  // A last time stamp past the final change, so viewers show the lines settled.
  out << "#" << last + 1000 << "\n";
}

}  // namespace platsim
