// Scenario files: JSON that states only what differs from the embedded
// default platform, plus the PMIC operations to call after the boot. A bad
// file is rejected with the path of the offending field and the reason,
// before anything runs.
#pragma once
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "model/scenario.h"
#include "model/scenario/scenario_error.h"

namespace model {

struct PmicCallRequest;
struct ScenarioStep;

struct ScenarioDocument {
  std::string description;
  Scenario scenario;
  std::vector<std::variant<PmicCallRequest, ScenarioStep>> pmicCalls;  // calls and steps in order, after the boot

  ScenarioDocument();
  ~ScenarioDocument();
  ScenarioDocument(ScenarioDocument &&) noexcept;
  ScenarioDocument &operator=(ScenarioDocument &&) noexcept;
};

// "{}" is the embedded default platform: the scenario's defaults, with the
// PMIC model of its PMIC type on bus 6.
// A JSON syntax error is reported against `origin`, the file's path when
// there is one; every other complaint names the field ("scenario.machine...").
ScenarioDocument parseScenario(const std::string &jsonText, const std::string &origin = "scenario");
ScenarioDocument loadScenarioFile(const std::filesystem::path &file);

}  // namespace model
