/*
 * Finds which registers the PMIC operations touch by running them on a modelled platform and
 * decoding the I2C traffic. The selected slots are called in one session with zero for every
 * argument, and each operation's own records are decoded and filed under its name.
 */
#include "tools/platsim/register_use.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "model/core/register_traffic.h"
#include "model/scenario/scenario_json.h"
#include "tools/platsim/session.h"

namespace platsim {

namespace {

// ReadRegister and the like touch the register they are given, ApplyRegisterTable those of its table.
bool registerComesFromCaller(const model::PmicSlot &slot) {
  return std::any_of(slot.parameters.begin(), slot.parameters.end(), [](const model::PmicParameter &p) {
    return p.kind == model::PmicParameterKind::Table || p.name == "register";
  });
}

}  // namespace

std::map<RegisterKey, RegisterUse> registerUse(std::uint8_t pmicType) {
  // Doubled braces are literal ones to fmt: type 2 gives {"platform_info": {"pmic_type": 2}}.
  model::ScenarioDocument document =
      model::parseScenario(fmt::format(R"({{"platform_info": {{"pmic_type": {}}}}})", pmicType));
  std::vector<model::PmicCallsEntry> calls;
  for (const auto &slot : model::pmicSlots())
    if (!registerComesFromCaller(slot))
      calls.emplace_back(model::PmicCallRequest{&slot, std::vector<std::uint64_t>(slot.parameters.size(), 0), {}, {}});
  model::Platform platform(document.scenario);
  model::HostDriver driver(platform);
  const Session session = runSession(platform, driver, calls);

  std::map<RegisterKey, RegisterUse> use;
  for (const auto &op : session.operations) {
    if (!op.request) continue;  // the boot
    std::vector<model::I2cTransaction> segments;
    for (const auto &record : recordsOf(platform, op))
      if (const auto *s = std::get_if<model::I2cTransaction>(&record.event)) segments.push_back(*s);
    for (const auto &access : model::decodeRegisterAccesses(segments)) {
      // Creates the entry on first use. The sets drop repeats, so an operation that reads a
      // register ten times is listed once, and one that also writes it appears in both sets.
      RegisterUse &u = use[{access.bus, access.address, access.reg}];
      (access.read ? u.readBy : u.writtenBy).insert(op.name);
    }
  }
  return use;
}

}  // namespace platsim
