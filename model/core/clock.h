// Virtual time of the platform model. Only the model advances it; nothing in
// the model reads the host clock or sleeps.
#pragma once
#include <cstdint>

namespace model {

using Nanoseconds = std::uint64_t;

class Clock {
 public:
  [[nodiscard]] Nanoseconds now() const { return now_; }
  void advance(Nanoseconds delta) { now_ += delta; }

 private:
  Nanoseconds now_ = 0;
};

}  // namespace model
