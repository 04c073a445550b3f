// The virtual-time deadline of one operation of the image, as the oracles
// set it for the host build (model/robustness/oracles.h): the operation's
// bound, plus the time the driver waited for the PMIC bus semaphore, at most
// kSemaphoreWaitAllowance a request, plus one allowance while a request is
// outstanding. The image's requests are followed through the power unit's
// semaphore register, looked at after each access of the image.
#pragma once
#include <optional>
#include <string>

#include "model/platform.h"

namespace model {

class OperationDeadline {
 public:
  OperationDeadline(Platform &platform, std::string operation, Nanoseconds bound);

  // Why the operation must stop now, or nothing.
  std::optional<std::string> check();

 private:
  Platform &platform_;
  std::string operation_;
  Nanoseconds begin_;
  Nanoseconds bound_;
  Nanoseconds waited_ = 0;
  std::optional<Nanoseconds> requestedAt_;
};

}  // namespace model
