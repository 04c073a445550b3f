/*
 * Decides whether an operation has used up its virtual time, which starts at construction.
 * Semaphore waits are noticed only when check() runs, so it has to be called throughout the
 * operation.
 */
#include "model/image_runner/operation_deadline.h"

#include <algorithm>

#include <fmt/format.h>

#include "model/robustness/oracles.h"

namespace model {

OperationDeadline::OperationDeadline(Platform &platform, std::string operation, Nanoseconds bound)
    : platform_(platform), operation_(std::move(operation)), begin_(platform.clock().now()), bound_(bound) {}

std::optional<std::string> OperationDeadline::check() {
  const Nanoseconds now = platform_.clock().now();
  const std::uint32_t semaphore = platform_.machine().powerUnit().value(PowerUnit::kRegPmicBusSemaphore);
  const bool waiting = (semaphore & PowerUnit::kSemaphoreRequest) != 0 && (semaphore & PowerUnit::kSemaphoreOwned) == 0;
  if (waiting && !requestedAt_) requestedAt_ = now;
  if (!waiting && requestedAt_) {
    // With a bound of 100 ns, a wait seen from 20 to 50 adds 30, if the allowance is no smaller,
    // and moves the deadline to 130 ns after the start.
    waited_ += std::min(now - *requestedAt_, kSemaphoreWaitAllowance);
    requestedAt_.reset();
  }
  const Nanoseconds deadline = begin_ + bound_ + waited_ + (requestedAt_ ? kSemaphoreWaitAllowance : 0);
  if (now <= deadline) return std::nullopt;
  return fmt::format("{} ran past its deadline in virtual time: {} ns after its call, the deadline {} ns", operation_,
                     now - begin_, deadline - begin_);
}

}  // namespace model
