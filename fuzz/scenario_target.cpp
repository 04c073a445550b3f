// Fuzz target "scenario": the input is the text of a scenario file, read by
// the loader platsim uses. A file the loader accepts is built into a
// platform; with FUZZ_SCENARIO_BOOT=1 in the environment it is also booted
// and its PMIC calls are run under the oracles. A file the loader refuses
// must be refused with a scenario error: any other exception is a finding.
//
// A raw HOB list that a walk runs off without meeting its end is a broken
// hand-off that no driver survives (a raw list has no hand-off HOB whose
// end-of-list address could bound it): such a file is built, not booted.
#include <cstdlib>
#include <cstring>

#include "fuzz/harness.h"
#include "fuzz/judged_run.h"
#include "model/scenario/scenario_json.h"
#include "uefi/hob.h"

namespace fuzz {

const char *const kTargetName = "fuzz_scenario";

namespace {

// Whether a walk of the list, ending at the end HOB or at a length that
// cannot be a HOB's (under a header, off the 8-byte grid, a GUID HOB without
// its name), stays inside the list's bytes, every HOB it meets included as
// far as its length claims: a driver may read any byte of a HOB it is in.
bool walkStaysInside(const std::vector<std::uint8_t> &list) {
  for (std::size_t at = 0;;) {
    if (list.size() < 8 || at > list.size() - 8) return false;
    std::uint16_t type, length;
    std::memcpy(&type, &list[at], 2);
    std::memcpy(&length, &list[at + 2], 2);
    if (type == EFI_HOB_TYPE_END_OF_HOB_LIST || length < 8) return true;
    if (length > list.size() - at) return false;
    if (length % 8 != 0) return true;
    if (type == EFI_HOB_TYPE_GUID_EXTENSION && length < sizeof(EFI_HOB_GUID_TYPE)) return true;
    at += length;
  }
}

}  // namespace

std::optional<Finding> runInput(std::span<const std::uint8_t> input, std::ostream *log) {
  static const bool boot = [] {
    const char *option = std::getenv("FUZZ_SCENARIO_BOOT");
    return option != nullptr && option[0] == '1';
  }();
  model::ScenarioDocument document;
  try {
    document = model::parseScenario(std::string(input.begin(), input.end()));
  } catch (const model::ScenarioError &refused) {
    if (log) *log << "refused: " << refused.what() << "\n";
    return std::nullopt;
  }
  model::Platform platform(document.scenario);
  if (log) *log << "accepted: " << document.pmicCalls.size() << " PMIC calls\n";
  if (!boot && !log) return std::nullopt;
  const model::FirmwareConfig &fw = document.scenario.firmware;
  if (fw.hobList == model::HobListKind::Raw && !walkStaysInside(fw.rawHobList)) {
    if (log) *log << "not booted: a walk of the raw HOB list runs off its bytes\n";
    return std::nullopt;
  }
  return judgedRun(platform, platform.hobList(), document.pmicCalls, log).finding;
}

}  // namespace fuzz
