// Scenario files: JSON that states only what differs from the embedded
// default platform. A bad file is rejected with the path of the offending
// field and the reason, before anything runs.
#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>

#include "model/scenario.h"

namespace model {

class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Scenario parseScenario(const std::string &jsonText);
Scenario loadScenarioFile(const std::filesystem::path &file);

}  // namespace model
