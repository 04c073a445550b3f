#include "tools/platsim/session.h"

#include "pmic/pmic_ops.h"

namespace platsim {

namespace {

void idle(model::Platform &platform) {
  platform.clock().advance(kIdleBetweenOperations);
  platform.machine().catchUp();
}

}  // namespace

Session runSession(model::Platform &platform, model::DriverUnderTest &driver,
                   const std::vector<model::PmicCallRequest> &calls) {
  Session session;
  session.variablesBefore = platform.firmware().variables().contents();

  Operation boot;
  boot.name = "boot";
  boot.begin = platform.clock().now();
  session.bootStatus = driver.boot();
  boot.end = platform.clock().now();
  boot.endRecord = platform.trace().records().size();
  session.operations.push_back(boot);

  const PMIC_OPS *ops = driver.pmicOps();
  if (ops) session.pmicType = ops->Header.Type;
  for (const auto &call : calls) {
    Operation op;
    op.name = call.slot->name;
    op.begin = platform.clock().now();
    op.firstRecord = platform.trace().records().size();
    op.request = &call;
    op.available = ops && call.slot->filled(*ops);
    if (op.available) op.outcome = driver.callPmic(call);
    op.end = platform.clock().now();
    idle(platform);  // lets the call's last transaction finish into its own records
    op.endRecord = platform.trace().records().size();
    session.operations.push_back(op);
  }
  return session;
}

std::vector<model::TraceRecord> recordsOf(model::Platform &platform, const Operation &op) {
  const auto &all = platform.trace().records();
  return {all.begin() + static_cast<std::ptrdiff_t>(op.firstRecord), all.begin() + static_cast<std::ptrdiff_t>(op.endRecord)};
}

}  // namespace platsim
