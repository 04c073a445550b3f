// The one error the scenario loader raises: a bad scenario file, with the
// path of the offending field and the reason. Every loader file throws it, so
// it sits below all of them.
#pragma once
#include <stdexcept>

namespace model {

class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace model
