/*
 * Models a power cut by copying the non-volatile variables around each store write or table
 * installation of one boot, then booting new platforms on each copy. Only variables pass from one
 * boot to the next; the rest of the scenario is the same each time. sweepPowerLoss compares every
 * second boot with a reference boot that followed an uncut one, and feeds what the second boot
 * left to a third, which should find nothing to write.
 */
#include "tools/faultsweep/power_loss.h"

#include <fmt/format.h>

#include "acpi/platform_variables.h"
#include "model/platform.h"
#include "model/robustness/oracles.h"

namespace faultsweep {

namespace {

using Store = model::VariableStore::Contents;

// One point where power can fail, and the variables that survive it.
struct CutPoint {
  std::string where;
  Store survivors;
};

// What one boot left: its tables, its non-volatile variables, its writes.
struct BootOutcome {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> tables;
  Store variables;
  // Counts SetVariable calls whatever status they returned, so a refused write counts too.
  std::size_t writes = 0;
  std::optional<model::Violation> violation;
};

// Works on its own copy of the scenario and replaces the whole variable set; nothing is merged
// with the variables the scenario began with.
model::Scenario withVariables(model::Scenario scenario, Store variables) {
  scenario.firmware.variables = std::move(variables);
  return scenario;
}

BootOutcome bootOnce(const model::Scenario &scenario) {
  model::Platform platform(scenario);
  // Drops whatever was recorded before the boot, so the write count and the oracles see the boot's
  // records alone.
  platform.trace().clear();
  const EFI_STATUS status = platform.boot();
  BootOutcome outcome;
  for (const auto &table : platform.firmware().acpiTables().tables()) outcome.tables.emplace_back(table.signature, table.bytes);
  outcome.variables = platform.firmware().variables().nonVolatile();
  for (const auto &call : platform.trace().all<model::FirmwareCall>()) outcome.writes += call.service == "SetVariable";
  outcome.violation = model::checkBoot(platform, status, platform.hobList(), platform.trace().records());
  return outcome;
}

// The first boot, with the variables that would survive a cut before and
// after each call that writes the store or installs a table.
std::vector<CutPoint> cutPoints(const model::Scenario &scenario) {
  model::Platform platform(scenario);
  std::vector<CutPoint> points;
  // Holds the store as it was after the last call of interest, which makes it the "before" copy of
  // the next one.
  Store current = platform.firmware().variables().nonVolatile();
  // The hook relies on running once the call is recorded and has taken effect: it reads the newest
  // trace record and the store as the call left it.
  platform.firmware().setCallHook([&] {
    const auto *call = std::get_if<model::FirmwareCall>(&platform.trace().records().back().event);
    if (call == nullptr) return;
    if (call->service != "SetVariable" && call->service != "InstallAcpiTable" && call->service != "SetAcpiTable") return;
    // Each call adds two points, so the size gives the call's number: the third call finds 4
    // points and gets 4 / 2 + 1 = 3.
    const std::string what = fmt::format("{} {} (call {})", call->service, call->subject, points.size() / 2 + 1);
    points.push_back({"before " + what, current});
    current = platform.firmware().variables().nonVolatile();
    points.push_back({"after " + what, current});
  });
  platform.boot();
  // The hook holds references to locals of this function, so it is removed before they go out of
  // scope.
  platform.firmware().setCallHook({});
  return points;
}

// A write that the scenario makes fail can leave the store as it was, and a later boot may then
// have cause to write again. The third boot's no-write rule is waived for such scenarios.
bool madeWritesFail(const model::Scenario &scenario) {
  for (const auto &[key, fault] : scenario.firmware.variableFaults)
    if (fault.writeStatus) return true;
  return false;
}

// "Setup" as the history began, judged in a store that came after it.
std::optional<std::string> setupDamage(const Store &initial, const Store &later) {
  // Without a "Setup" at the beginning there is nothing to damage, even if a later store has one.
  const auto before = initial.find(model::setupVariable());
  if (before == initial.end()) return std::nullopt;
  const auto after = later.find(model::setupVariable());
  if (after == later.end()) return "\"Setup\" lost";
  // Equal sizes are settled first, so the loop below can index both buffers by the same offset.
  if (after->second.data.size() != before->second.data.size()) return "\"Setup\" changed its size";
  for (std::size_t i = 0; i < after->second.data.size(); i++)
    if (i != PRAM_SIZE_SELECTOR_OFFSET && after->second.data[i] != before->second.data[i])
      return fmt::format("\"Setup\" byte {} changed", i);
  return std::nullopt;
}

}  // namespace

PowerLossResult sweepPowerLoss(const model::Scenario &scenario) {
  PowerLossResult result;
  // Read from a platform that has not booted, so every later store is judged against the state
  // before any driver write.
  const Store initial = model::Platform(scenario).firmware().variables().nonVolatile();
  const BootOutcome first = bootOnce(scenario);
  // The reference: a boot on what an uncut first boot left. Second boots are held to its tables
  // and variables.
  const BootOutcome clean = bootOnce(withVariables(scenario, first.variables));
  const auto points = cutPoints(scenario);
  result.points = points.size();
  for (const auto &point : points) {
    auto violated = [&](const std::string &what) { result.violations.push_back(point.where + ": " + what); };
    if (auto damage = setupDamage(initial, point.survivors)) violated("at the cut: " + *damage);
    const BootOutcome second = bootOnce(withVariables(scenario, point.survivors));
    if (second.violation) violated(fmt::format("second boot: {}: {}", second.violation->oracle, second.violation->detail));
    if (auto damage = setupDamage(initial, second.variables)) violated("after the second boot: " + *damage);
    if (second.tables != clean.tables) violated("the second boot published other tables than after an uncut boot");
    if (second.variables != clean.variables)
      violated("the second boot left other variables than after an uncut boot");
    // Starts from what the second boot left, not from the survivors of the cut.
    const BootOutcome third = bootOnce(withVariables(scenario, second.variables));
    if (third.writes != 0 && !madeWritesFail(scenario))
      violated(fmt::format("the third boot wrote {} variables", third.writes));
    if (auto damage = setupDamage(initial, third.variables)) violated("after the third boot: " + *damage);
  }
  return result;
}

}  // namespace faultsweep
