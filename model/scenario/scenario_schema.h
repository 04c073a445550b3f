// The JSON Schema of scenario files, for editors: assembled from the shapes
// the loader checks member names against, the device kinds of its registry
// and the PMIC slots of its catalogue. `platsim --schema` prints it.
#pragma once
#include <nlohmann/json.hpp>

namespace model {

nlohmann::json scenarioSchema();

}  // namespace model
