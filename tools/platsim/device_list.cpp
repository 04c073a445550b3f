#include "tools/platsim/device_list.h"

#include <fmt/format.h>

#include "model/scenario/scenario_devices.h"

namespace platsim {

namespace {

void addFields(std::string &out, const std::vector<model::DeviceFieldInfo> &fields, unsigned indent) {
  for (const auto &f : fields) {
    const std::string name = std::string(indent, ' ') + f.name;
    const std::string shown = f.members.empty() ? (f.defaultValue.empty() ? "-" : f.defaultValue) : "{...}";
    out += fmt::format("  {:<26} {:<34} {}{}\n", name, shown, f.meaning,
                       f.placement ? " (placement: fixed once attached; a step's selector)" : "");
    addFields(out, f.members, indent + 2);
  }
}

}  // namespace

std::string deviceListText() {
  std::string out =
      "Device kinds of scenario files: entries of machine.devices ({\"kind\": name, field: value, ...}), and the\n"
      "state a step between PMIC calls sets ({\"device\": name, field: value, ...}). Fields not given keep\n"
      "the default shown.\n";
  for (const auto &kind : model::deviceKinds()) {
    std::string types;
    for (unsigned t : kind.defaultForPmicTypes) types += fmt::format("{}{}", types.empty() ? "" : ", ", t);
    out += fmt::format("\n{}: {}\n", kind.name, kind.meaning);
    out += types.empty() ? "  on no platform unless listed\n"
                         : fmt::format("  on a platform of PmicType {} without a devices list\n", types);
    out += fmt::format("  {:<26} {:<34} {}\n", "field", "default", "meaning");
    addFields(out, kind.fields, 0);
  }
  return out;
}

}  // namespace platsim
