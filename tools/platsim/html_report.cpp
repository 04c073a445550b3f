/*
 * Builds the HTML report as one string from a finished session and the platform's state after it.
 * The timeline first lays the drawn calls along a TimeAxis, then turns traffic, semaphore periods
 * and the power unit's bus use into lane items, which the axis clips to the drawn stretches. The
 * boot and call sections are plain tables and headings. Names, labels and descriptions go through
 * escape on their way into the markup. The row classes of the traffic tables tie the rows to both
 * the style sheet and the script's filter.
 */
#include "tools/platsim/html_report.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "model/firmware/guid.h"
#include "tools/platsim/boot_report.h"
#include "tools/platsim/pmic_report.h"
#include "tools/platsim/table_report.h"
#include "tools/platsim/time_budget.h"

namespace platsim {

namespace {

// Serves element content and quoted attributes alike, which is why both kinds of quote are
// replaced too. Each input character is looked at once, so the ampersand of a replacement just
// added is not escaped again. Text must pass through here exactly once.
std::string escape(const std::string &text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

constexpr const char *kStyle = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.4em; } h2 { font-size: 1.2em; border-bottom: 1px solid #ccc; } h3 { font-size: 1em; margin: 1em 0 .3em; }
pre, td.mono, .mono { font-family: monospace; font-size: 12px; }
table { border-collapse: collapse; } td, th { padding: 1px 8px; text-align: left; vertical-align: top; }
table.traffic td:first-child { text-align: right; color: #666; }
tr.k-i2c td:nth-child(2) { color: #1565c0; } tr.k-sideband td:nth-child(2) { color: #6a1b9a; }
tr.k-firmware td:nth-child(2) { color: #2e7d32; } tr.k-wait td:nth-child(2) { color: #ef6c00; }
tr.k-collision td { color: #c62828; font-weight: bold; }
.step { color: #555; font-style: italic; margin: .6em 0; }
.unavailable { color: #888; }
.status-ok { color: #2e7d32; } .status-error { color: #c62828; }
#filters label { margin-right: 1em; }
svg text { font-family: sans-serif; font-size: 11px; }
.mono { overflow-wrap: anywhere; }
.legend span { margin-right: 1.2em; font-size: 12px; }
.legend i { display: inline-block; width: 12px; height: 10px; margin-right: 4px; vertical-align: middle; }
)";

// The page's own script: records any error and what it found in the DOM
// (#page-check), so that a headless browser's dump shows both; and the
// kind filter of the traffic tables.
constexpr const char *kEarlyScript = R"(
window.pageErrors = [];
window.onerror = function (message, source, line) { window.pageErrors.push(message + ' at line ' + line); };
)";
// Looks its elements up as soon as it runs, so it has to stand after them in the page. The call to
// apply on load hides the rows of kinds whose boxes start unchecked. It finds rows by the class
// "k-" plus the box's value, so both must come from the same kind name.
constexpr const char *kScript = R"(
(function () {
  var boxes = document.querySelectorAll('#filters input');
  function apply() {
    boxes.forEach(function (box) {
      document.querySelectorAll('tr.k-' + box.value).forEach(function (row) {
        row.style.display = box.checked ? '' : 'none';
      });
    });
  }
  boxes.forEach(function (box) { box.addEventListener('change', apply); });
  apply();
  var marks = document.querySelectorAll('#timeline svg g.call-mark');
  var names = [];
  marks.forEach(function (mark) { names.push(mark.getAttribute('data-op')); });
  var check = document.getElementById('page-check');
  check.setAttribute('data-timeline-calls', String(marks.length));
  check.setAttribute('data-call-names', names.join('|'));
  check.setAttribute('data-lanes', String(document.querySelectorAll('#timeline svg g.lane').length));
  check.setAttribute('data-errors', String(window.pageErrors.length));
  check.textContent = window.pageErrors.join('; ');
})();
)";

// The top bit of a 64-bit EFI_STATUS marks an error: 0x8000000000000003 shifted right by 63 gives
// 1, an error. A warning is nonzero but has that bit clear, so it is styled as ok.
std::string statusClass(EFI_STATUS status) { return (status >> 63) != 0 ? "status-error" : "status-ok"; }

std::string hexString(const std::vector<std::uint8_t> &bytes) {
  std::string s;
  for (auto b : bytes) s += fmt::format("{:02X}", b);
  return s;
}

std::string variablesTable(const model::VariableStore::Contents &contents) {
  if (contents.empty()) return "<p>none</p>\n";
  std::string out = "<table><tr><th>name</th><th>GUID</th><th>attributes</th><th>value</th></tr>\n";
  for (const auto &[key, v] : contents)
    out += fmt::format("<tr><td>{}</td><td class=\"mono\">{}</td><td>{:#x}</td><td class=\"mono\">{}</td></tr>\n",
                       escape(std::string(key.name.begin(), key.name.end())), model::formatGuid(key.guid), v.attributes,
                       hexString(v.data));
  return out + "</table>\n";
}

// The earlier variables come from the copy in the session, while the tables and the later
// variables are read from the platform when the report is built, so the platform must still exist
// then.
std::string bootSection(model::Platform &platform, const Session &session) {
  std::string out = "<section id=\"boot\"><h2>Boot</h2>\n";
  out += fmt::format("<p>DriverEntryPoint returned <b class=\"{}\">{}</b></p>\n", statusClass(session.bootStatus),
                     escape(formatStatus(session.bootStatus)));
  const auto &tables = platform.firmware().acpiTables().tables();
  out += fmt::format("<h3>Installed ACPI tables ({})</h3>\n", tables.size());
  // Byte 9 of an ACPI table header is its checksum. A table too short to have one shows 00 instead
  // of being read past its end.
  for (const auto &t : tables)
    out += fmt::format("<details><summary>{}, length {}, checksum {:02X}</summary><pre>{}</pre></details>\n",
                       escape(t.signature), t.bytes.size(), t.bytes.size() > 9 ? t.bytes[9] : 0,
                       escape(describeTable(t.bytes)));
  out += "<h3>Variables before the boot</h3>\n" + variablesTable(session.variablesBefore);
  out += "<h3>Variables after the boot</h3>\n" + variablesTable(platform.firmware().variables().contents());
  out += "<h3>Firmware calls</h3>\n<table>\n";
  for (const auto &c : session.bootFirmwareCalls)
    out += fmt::format("<tr><td>{}</td><td>{}</td><td>size {}</td><td class=\"{}\">{}</td></tr>\n", escape(c.service),
                       escape(c.subject), c.size, statusClass(c.status), escape(formatStatus(c.status)));
  return out + "</table></section>\n";
}

// The time axis of the timeline: each call's stretch drawn in proportion to
// its length (at least kMinSpan wide), the idle stretches between calls cut
// down to a fixed gap, so that short calls stay visible.
class TimeAxis {
 public:
  // Lane names are written at x 4, so kLeft keeps the drawn stretches clear of them.
  static constexpr double kLeft = 170, kWidth = 1400, kMinSpan = 70, kGap = 18;

  // Ties one stretch of simulated time to its place in pixels.
  struct Span {
    model::Nanoseconds begin, end;
    double x, width;
  };

  // Gives each stretch kMinSpan and shares the spare width out by length. Stretches of 100 and 300
  // ns leave 1230 - 2 * 88 = 1054 spare pixels, split 263.5 to 790.5. The first then runs from x
  // 170 for 333.5 pixels, the second from 521.5 for 860.5, and right_ ends at 1400.
  explicit TimeAxis(std::vector<std::pair<model::Nanoseconds, model::Nanoseconds>> stretches) {
    model::Nanoseconds total = 0;
    for (const auto &[b, e] : stretches) total += e - b;
    const double n = static_cast<double>(stretches.size());
    // From 14 stretches on, the minimum widths and gaps alone need more than 1230 pixels. The
    // spare width is then held at 0 and the axis grows past kWidth instead of squeezing the calls.
    const double spare = std::max(0.0, kWidth - kLeft - n * (kMinSpan + kGap));
    double x = kLeft;
    for (const auto &[b, e] : stretches) {
      // When no stretch has any length there is nothing to divide by, so the spare width is split
      // evenly.
      const double share = total ? spare * static_cast<double>(e - b) / static_cast<double>(total) : spare / n;
      spans_.push_back({b, e, x, kMinSpan + share});
      x += kMinSpan + share + kGap;
    }
    // Includes the gap after the last stretch, where the marks of steps that follow the last drawn
    // call go.
    right_ = x;
  }

  // Has one entry per stretch given to the constructor, in the same order; timelineSection relies
  // on this to pair spans with calls by index.
  [[nodiscard]] const std::vector<Span> &spans() const { return spans_; }
  [[nodiscard]] double right() const { return right_; }

  // The pieces of [from, to] that lie in a drawn stretch, in pixels.
  [[nodiscard]] std::vector<std::pair<double, double>> pieces(model::Nanoseconds from, model::Nanoseconds to) const {
    std::vector<std::pair<double, double>> out;
    for (const auto &s : spans_) {
      // Clips the interval to the stretch. With stretches 0 to 100 and 200 to 300, an interval
      // from 50 to 250 gives two pieces, 50 to 100 and 200 to 250, and the idle time between them
      // is dropped.
      const model::Nanoseconds a = std::max(from, s.begin), b = std::min(to, s.end);
      // Nothing of it in this stretch, or only the stretch's closing instant.
      if (b < a || (b == a && s.end != s.begin && a == s.end)) continue;
      // At least one pixel wide, so that something that took no time can still be seen.
      out.emplace_back(xIn(s, a), std::max(xIn(s, b), xIn(s, a) + 1.0));
    }
    return out;
  }

 private:
  static double xIn(const Span &s, model::Nanoseconds t) {
    // A stretch without length has no scale to divide by, so everything in it lands on its left
    // edge.
    if (s.end == s.begin) return s.x;
    return s.x + s.width * static_cast<double>(t - s.begin) / static_cast<double>(s.end - s.begin);
  }

  std::vector<Span> spans_;
  double right_ = 0;
};

// Holds times, not pixels: laneSvg asks the axis for the pieces, so one item may become several
// rectangles or none. The title is escaped there, while the colour is written as it is.
struct LaneItem {
  model::Nanoseconds from, to;
  std::string colour;
  std::string title;
};

// Below kTop the call row holds the name at 14, the label at 28 and the step marks from 34 to 43,
// so the first lane can start at 8 + 48 = 56.
constexpr double kLaneHeight = 22, kCallRow = 48, kTop = 8;
// About the width of one character of the timeline's 11-pixel text.
constexpr double kCharWidth = 6.2;

// The text cut to what fits in `width` pixels (the whole text is in the mark's title).
std::string fitted(const std::string &text, double width) {
  // For the minimum width of 70 this gives 66 / 6.2, so 10 characters; a longer text keeps 9 and a
  // dot. At least one character stays however narrow the mark is. Callers cut before they escape,
  // as a cut afterwards could split a character reference.
  const auto fits = static_cast<std::size_t>(std::max(1.0, (width - 4) / kCharWidth));
  return text.size() <= fits ? text : text.substr(0, fits > 1 ? fits - 1 : 1) + ".";
}

// Draws the name, a base line along the whole axis, and one rectangle per visible piece. The
// caller moves y on by kLaneHeight after each lane.
std::string laneSvg(const TimeAxis &axis, double y, const std::string &name, const std::vector<LaneItem> &items) {
  std::string out = fmt::format("<g class=\"lane\" data-lane=\"{}\">\n", escape(name));
  out += fmt::format("<text x=\"4\" y=\"{:.1f}\">{}</text>\n", y + 15, escape(name));
  out += fmt::format("<line x1=\"{}\" x2=\"{:.1f}\" y1=\"{:.1f}\" y2=\"{:.1f}\" stroke=\"#ddd\"/>\n", TimeAxis::kLeft,
                     axis.right(), y + kLaneHeight, y + kLaneHeight);
  for (const auto &item : items)
    for (const auto &[x0, x1] : axis.pieces(item.from, item.to))
      out += fmt::format("<rect x=\"{:.1f}\" y=\"{:.1f}\" width=\"{:.1f}\" height=\"{}\" fill=\"{}\"><title>{}</title></rect>\n",
                         x0, y + 4, x1 - x0, kLaneHeight - 8, item.colour, escape(item.title));
  return out + "</g>\n";
}

std::vector<LaneItem> semaphoreItems(const Session &session) {
  std::vector<LaneItem> out;
  for (const auto &p : session.semaphore) {
    const bool owned = p.state == SemaphorePeriod::State::Owned;
    std::string title = owned ? "PMIC bus semaphore owned by the driver" : "semaphore requested";
    if (p.withdrawn) title += ", withdrawn";
    // An open period has no closing event, and what that means depends on its state: an owned one
    // was never released, a requested one never granted.
    if (p.open) title += owned ? " (never released)" : ", never granted";
    out.push_back({p.span.begin, p.span.end, owned ? "#e07a00" : "#f9c784", title});
  }
  return out;
}

// The bus a line of traffic ran on, for its lane: an access, a segment, a
// collision, or a poll loop of those.
std::optional<unsigned> busOf(const TrafficLine &line) {
  if (const auto *r = std::get_if<RegisterAccessLine>(&line.detail)) return r->access.bus;
  if (const auto *s = std::get_if<AddressOnlyLine>(&line.detail)) return s->segment.bus;
  if (const auto *c = std::get_if<model::BusCollision>(&line.detail)) return c->bus;
  // The first line of the pattern that has a bus decides the lane of the whole loop.
  if (const auto *p = std::get_if<PollLoop>(&line.detail))
    for (const auto &l : p->pattern)
      if (const auto bus = busOf(l)) return bus;
  // Lines such as waits name no bus, and timelineSection keeps them out of the bus lanes.
  return std::nullopt;
}

// One unacknowledged access in its pattern is enough to colour a whole poll loop as not
// acknowledged. An address-only segment counts as not acknowledged in itself.
bool nacked(const TrafficLine &line) {
  if (const auto *r = std::get_if<RegisterAccessLine>(&line.detail)) return !r->access.acked;
  if (const auto *p = std::get_if<PollLoop>(&line.detail))
    return std::any_of(p->pattern.begin(), p->pattern.end(), [](const auto &l) { return nacked(l); });
  return std::holds_alternative<AddressOnlyLine>(line.detail);
}

constexpr const char *kAckColour = "#1e88e5", *kNackColour = "#e53935", *kCollisionColour = "#b71c1c",
                     *kWaitColour = "#fb8c00", *kPowerUnitColour = "#8e24aa";

// The two semaphore colours are written out here and in semaphoreItems, so a change to one place
// has to be made in the other.
std::string legend() {
  const std::pair<const char *, const char *> entries[] = {
      {kAckColour, "I2C access, acknowledged"}, {kNackColour, "I2C access, not acknowledged"},
      {kCollisionColour, "collision with the power unit"}, {kWaitColour, "MicroDelay wait"},
      {"#f9c784", "semaphore requested"}, {"#e07a00", "semaphore owned by the driver"},
      {kPowerUnitColour, "the power unit's firmware on bus 6"}};
  std::string out = "<p class=\"legend\">";
  for (const auto &[colour, meaning] : entries)
    out += fmt::format("<span><i style=\"background:{}\"></i>{}</span>", colour, meaning);
  return out + "</p>\n";
}

// Works in a fixed order: the axis needs all drawn stretches, the lanes need the axis, and the
// call bands need the y that the lanes end at. The bands still come first in the SVG, because
// later elements are painted on top and would otherwise be covered.
std::string timelineSection(const Session &session) {
  // The drawn stretches: each call from its begin to the end of its last record's activity.
  std::vector<const Operation *> drawn;
  std::vector<std::pair<model::Nanoseconds, model::Nanoseconds>> stretches;
  for (std::size_t i = 0; i < session.operations.size(); i++) {
    const Operation &op = session.operations[i];
    if (i == 0 && op.end == op.begin) continue;  // a boot that touched no hardware has nothing to draw
    // Added together with its stretch, so that drawn[i] and the axis's span i are the same call.
    drawn.push_back(&op);
    stretches.emplace_back(op.begin, op.activityEnd);
  }
  if (drawn.empty()) return "<section id=\"timeline\"><h2>Timeline</h2><p>No PMIC calls.</p></section>\n";
  const TimeAxis axis(stretches);

  // The ordered map puts the bus lanes in rising bus number, and a bus without traffic gets no
  // lane.
  std::map<unsigned, std::vector<LaneItem>> busItems;
  std::vector<LaneItem> waits;
  for (const auto &op : session.operations)
    for (const auto &line : op.traffic) {
      // A poll loop that spent time waiting goes into the waits lane and, if it has a bus, into
      // that bus's lane as well.
      const auto *loop = std::get_if<PollLoop>(&line.detail);
      if (line.kind == TrafficKind::Wait || (loop && loop->waited > 0))
        waits.push_back({line.at, line.end, kWaitColour, (loop ? "" : "wait ") + lineText(line)});
      const auto bus = busOf(line);
      if (!bus) continue;
      // The collision test comes first, because nacked does not look for collisions and would
      // leave one in the colour of an acknowledged access.
      const char *colour = line.kind == TrafficKind::Collision ? kCollisionColour : nacked(line) ? kNackColour : kAckColour;
      busItems[*bus].push_back({line.at, line.end, colour,
                                line.kind == TrafficKind::Collision ? "COLLISION with the power unit's own use of the bus"
                                                                    : lineText(line)});
    }
  std::vector<LaneItem> powerUnit;
  for (const auto &w : session.powerUnitBus)
    powerUnit.push_back({w.start, w.end, kPowerUnitColour, "the power unit's firmware on bus 6"});

  std::string lanes;
  double y = kTop + kCallRow;
  for (const auto &[bus, items] : busItems) {
    lanes += laneSvg(axis, y, fmt::format("bus {}", bus), items);
    y += kLaneHeight;
  }
  lanes += laneSvg(axis, y, "waits", waits);
  y += kLaneHeight;
  lanes += laneSvg(axis, y, "semaphore", semaphoreItems(session));
  y += kLaneHeight;
  lanes += laneSvg(axis, y, "power unit on bus 6", powerUnit);
  y += kLaneHeight;

  // The calls along the axis: a band over all lanes, the name above it, the begin time below.
  std::string marks;
  for (std::size_t i = 0; i < drawn.size(); i++) {
    const Operation &op = *drawn[i];
    const auto &span = axis.spans()[i];
    // The position in session.operations, not in drawn: when the boot is left out, drawn[0] is
    // operation 1. It matches the number that callsSection puts in its headings. The subtraction
    // works because drawn points into that same vector.
    const std::size_t index = static_cast<std::size_t>(&op - session.operations.data());
    // An operation without a request goes by its own name, has no label and is titled as the boot.
    const std::string name = op.request ? op.request->slot->name : op.name;
    const std::string label = op.request ? op.request->label : "";
    const std::string title = op.request ? fmt::format("[{}] {} {}", index, callSignature(op), callOutcome(session, op))
                                         : "boot";
    marks += fmt::format("<g class=\"call-mark\" data-op=\"{}\" data-label=\"{}\">\n", escape(name), escape(label));
    marks += fmt::format("<rect x=\"{:.1f}\" y=\"{}\" width=\"{:.1f}\" height=\"{:.1f}\" fill=\"{}\" opacity=\"0.5\"><title>{}</title></rect>\n",
                         span.x, kTop, span.width, y - kTop, op.available ? "#eef3fb" : "#f3f3f3", escape(title));
    // A label cut to its mark's width carries the whole of it on hover.
    const std::string shortName = fmt::format("[{}] {}", index, name);
    marks += fmt::format("<text x=\"{:.1f}\" y=\"{}\"><title>{}</title>{}</text>\n", span.x + 2, kTop + 14,
                         escape(title), escape(fitted(shortName, span.width)));
    if (!label.empty())
      marks += fmt::format("<text x=\"{:.1f}\" y=\"{}\" fill=\"#555\"><title>{}</title>{}</text>\n", span.x + 2,
                           kTop + 28, escape(label), escape(fitted(label, span.width)));
    marks += fmt::format("<text x=\"{:.1f}\" y=\"{:.1f}\" fill=\"#666\">{:.1f} us</text>\n", span.x, y + 14,
                         static_cast<double>(span.begin) / 1e3);
    marks += "</g>\n";
  }
  // The steps between calls: a mark in the gap before the call that followed them.
  for (const auto &step : session.steps) {
    // Where a step goes when no drawn call follows it: the middle of the gap at the right end.
    double x = axis.right() - TimeAxis::kGap / 2;
    for (std::size_t i = 0; i < drawn.size(); i++)
      if (static_cast<std::size_t>(drawn[i] - session.operations.data()) >= step.nextOperation) {
        // The first drawn call at or after the step's next operation wins, and the mark goes 9
        // pixels to its left, in the middle of the gap.
        x = axis.spans()[i].x - TimeAxis::kGap / 2;
        break;
      }
    marks += fmt::format("<g class=\"step-mark\"><path d=\"M{0:.1f} {1} l5 9 l-10 0 z\" fill=\"#555\"/><line x1=\"{0:.1f}\" x2=\"{0:.1f}\" y1=\"{2}\" y2=\"{3:.1f}\" stroke=\"#555\" stroke-dasharray=\"2,2\"/><title>{4}</title></g>\n",
                         x, kTop + 34, kTop + 43, y, escape(stepText(step)));
  }
  // Leaves room under the lanes for the begin times, written at y + 14.
  const double height = y + 24;
  return fmt::format("<section id=\"timeline\"><h2>Timeline</h2>\n<p>Each call in proportion to its length; the idle time "
                     "between calls is cut out. Hover for details.</p>\n"
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0:.0f}\" height=\"{1:.0f}\" viewBox=\"0 0 {0:.0f} {1:.0f}\">\n"
                     "{2}{3}</svg>\n{4}</section>\n",
                     axis.right(), height, marks, lanes, legend());
}

std::string callsSection(const Session &session, const std::set<TrafficKind> &shown) {
  std::string out = "<section id=\"calls\"><h2>PMIC calls</h2>\n";
  // Operation 0 is the boot, so a single operation means no calls. Steps on their own are still
  // listed.
  if (session.operations.size() <= 1 && session.steps.empty()) return out + "<p>No PMIC calls.</p></section>\n";
  out += session.pmicType ? fmt::format("<p>Through mPmicOps (variant {}).</p>\n", *session.pmicType)
                          : "<p>mPmicOps is NULL.</p>\n";
  out += "<p id=\"filters\">Show: ";
  // The box's value is the same kind name that the rows below carry in their class, which is what
  // the filter joins them by.
  for (TrafficKind kind : allTrafficKinds())
    out += fmt::format("<label><input type=\"checkbox\" value=\"{0}\"{1}> {0}</label>", trafficKindName(kind),
                       shown.contains(kind) ? " checked" : "");
  out += "</p>\n";
  std::size_t nextStep = 0;
  // Writes the steps due before the given operation. nextStep only moves forward, so a step is
  // written once, and the loop stops at the first one that is not yet due; it therefore counts on
  // steps being in order of nextOperation.
  auto stepsBefore = [&](std::size_t operation) {
    for (; nextStep < session.steps.size() && session.steps[nextStep].nextOperation <= operation; nextStep++)
      out += fmt::format("<p class=\"step\">at {}: {}</p>\n", microseconds(session.steps[nextStep].at),
                         escape(stepText(session.steps[nextStep])));
  };
  // Starts after the boot. The body uses op.request without a test, so each later operation must
  // have one.
  for (std::size_t i = 1; i < session.operations.size(); i++) {
    stepsBefore(i);
    const Operation &op = session.operations[i];
    // The quotation marks are added after escaping, or they would show up as literal text.
    const std::string label = op.request->label.empty() ? "" : " &ldquo;" + escape(op.request->label) + "&rdquo;";
    out += fmt::format("<div class=\"call\" id=\"call-{}\"><h3{}>[{}] {} slot {}{} {}{}{}</h3>\n", i,
                       op.available ? "" : " class=\"unavailable\"", i, escape(callSignature(op)),
                       op.request->slot->number, label, escape(callOutcome(session, op)),
                       op.available ? ", " + microseconds(op.end - op.begin) : "", escape(failuresNote(op)));
    // An unavailable call gets its heading but no traffic table.
    if (op.available) {
      out += "<table class=\"traffic\">\n";
      // Rows of all kinds are written, hidden or not, so that ticking a box can bring them back.
      // Times count from the start of the call.
      for (const auto &line : op.traffic)
        out += fmt::format("<tr class=\"k-{0}\"><td class=\"mono\">+{1}</td><td>{0}</td><td class=\"mono\">{2}</td></tr>\n",
                           trafficKindName(line.kind), microseconds(line.at - op.begin), escape(lineText(line)));
      out += "</table>\n";
    }
    out += "</div>\n";
  }
  // Steps after the last call have no call to come before, so they are written here.
  stepsBefore(session.operations.size());
  return out + "</section>\n";
}

}  // namespace

std::string htmlReport(model::Platform &platform, const Session &session, const HtmlOptions &options) {
  const std::string title = options.description.empty() ? "platsim report" : "platsim: " + options.description;
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n";
  // The style and scripts go in as arguments because their braces would be taken for fields inside
  // a format string. The early script sits in the head, so its error handler is in place before
  // the main script runs.
  out += fmt::format("<title>{}</title>\n<style>{}</style>\n<script>{}</script>\n</head><body>\n", escape(title), kStyle,
                     kEarlyScript);
  out += fmt::format("<h1>{}</h1>\n", escape(title));
  if (!options.driver.empty()) out += fmt::format("<p class=\"driver mono\">{}</p>\n", escape(options.driver));
  out += timelineSection(session);
  out += bootSection(platform, session);
  out += callsSection(session, options.shown);
  // The main script writes its findings into this element, so it has to come before the script.
  out += "<div id=\"page-check\" hidden></div>\n";
  out += fmt::format("<script>{}</script>\n</body></html>\n", kScript);
  return out;
}

}  // namespace platsim
