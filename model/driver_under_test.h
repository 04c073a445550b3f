// Which build of the driver a run drives: the host build, linked into this
// program, or the shipped image under CPU emulation. Both act on one
// platform and are driven alike: boot, then PMIC operations through the
// table the boot selected; everything downstream (reports, trace, tables)
// is the same for both.
#pragma once
#include "model/platform.h"
#include "model/scenario/scenario_pmic_calls.h"

namespace model {

class DriverUnderTest {
 public:
  virtual ~DriverUnderTest() = default;
  // A fresh driver (every module global at its load value) started on the platform.
  virtual EFI_STATUS boot() = 0;
  // mPmicOps as the boot left it, readable on the host; nullptr when unset.
  [[nodiscard]] virtual const PMIC_OPS *pmicOps() const = 0;
  // Calls the request's slot of pmicOps(), which must be filled.
  virtual PmicOutcome callPmic(const PmicCallRequest &call) = 0;
};

// The host build of the driver on `platform`.
class HostDriver final : public DriverUnderTest {
 public:
  explicit HostDriver(Platform &platform) : platform_(platform) {}
  EFI_STATUS boot() override;
  [[nodiscard]] const PMIC_OPS *pmicOps() const override;
  PmicOutcome callPmic(const PmicCallRequest &call) override;

 private:
  Platform &platform_;
};

}  // namespace model
