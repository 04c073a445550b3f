/*
 * Boots the platform and invokes PMIC slots from the table in mPmicOps, making the platform active
 * before each call.
 */
#include "model/driver_under_test.h"

#include "startup/module_globals.h"

namespace model {

EFI_STATUS HostDriver::boot() { return platform_.boot(); }

const PMIC_OPS *HostDriver::pmicOps() const { return mPmicOps; }

PmicOutcome HostDriver::callPmic(const PmicCallRequest &call) {
  platform_.makeActive();
  return call.slot->invoke(*mPmicOps, call);
}

}  // namespace model
