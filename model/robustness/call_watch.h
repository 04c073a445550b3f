// The virtual-time bound at every firmware call the driver makes, not only
// at its hardware accesses, and a stop for a run that makes no progress:
// firmware calls take no virtual time in the model, so a loop of them would
// otherwise run until the host's own time-out.
#pragma once
#include <cstdint>

#include "model/platform.h"
#include "model/robustness/fault_injector.h"

namespace model {

// A few milliseconds of host work, far beyond any sequence of calls the
// driver makes at one moment (the boot makes about twenty).
inline constexpr std::uint64_t kCallsWithoutProgress = 100'000;

// While it lives, each firmware call checks the injector's deadline and
// throws DeadlineExceeded after kCallsWithoutProgress calls at one moment of
// virtual time.
class CallWatch {
 public:
  CallWatch(Platform &platform, FaultInjector &injector);
  ~CallWatch();
  CallWatch(const CallWatch &) = delete;
  CallWatch &operator=(const CallWatch &) = delete;

 private:
  void onCall();

  Platform &platform_;
  FaultInjector &injector_;
  Nanoseconds lastTime_ = 0;
  std::uint64_t calls_ = 0;
};

}  // namespace model
