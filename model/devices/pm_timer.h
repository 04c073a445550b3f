// The ACPI power-management timer at I/O port 0x408: a 24-bit count of a
// 3.579545 MHz clock, (start + floor(t x 3.579545 MHz)) mod 2^24, computed
// exactly; `start` is the count at virtual time 0, so a platform can place
// the 24-bit wrap where it wants it. A test may script the readings instead.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>

#include "model/core/address_map.h"

namespace model {

inline constexpr std::uint16_t kPmTimerPort = 0x408;

inline constexpr std::uint32_t kPmTimerMask = 0xFFFFFF;

// A timer that breaks `after` a moment: from then on its port reads the
// count it had then (stopped), or all ones (nothing decodes the port).
enum class PmTimerBreak { Stopped, AllOnes };
struct PmTimerFault {
  PmTimerBreak reads;
  Nanoseconds after = 0;
};

// The count at virtual time t of a timer that counted `start` at time 0.
std::uint32_t pmTimerCount(Nanoseconds t, std::uint32_t start = 0);

class PmTimer final : public MappedDevice {
 public:
  explicit PmTimer(const Clock &clock, std::uint32_t start = 0) : clock_(clock), start_(start & kPmTimerMask) {}

  [[nodiscard]] std::optional<Window> window() const override { return Window{kPmTimerPort, 4}; }
  std::uint32_t read(std::uint64_t offset, unsigned width) override;
  void write(std::uint64_t, unsigned, std::uint32_t) override {}
  [[nodiscard]] AccessTarget describe(std::uint64_t) const override { return {"PM timer", ""}; }

  // Side interface: the timer counts `count` now and runs on from there.
  void setCount(std::uint32_t count) { start_ = (count - pmTimerCount(clock_.now())) & kPmTimerMask; }
  // The next readings, in order, instead of the clock's
  // count. Reading past the script aborts: the test expected fewer reads.
  void script(std::deque<std::uint32_t> readings) { script_ = std::move(readings); scripted_ = true; }
  [[nodiscard]] std::size_t scriptLeft() const { return script_.size(); }
  // Side interface: a broken timer whose port reads `reading` from now on
  // (a stopped count, or 0xFFFFFFFF where nothing decodes the port).
  void stopAt(std::uint32_t reading) { stoppedAt_ = reading; }
  // Side interface: the timer breaks as `fault` says, `fault.after` from now
  // (a scenario's broken timer).
  void breakAfter(PmTimerFault fault) { breaksAt_ = clock_.now() + fault.after, breaksTo_ = fault.reads; }

 private:
  // Counting from the clock, as a working timer does: the read at every
  // MicroDelay loop's turn.
  [[nodiscard]] bool running() const { return !breaksAt_ && !stoppedAt_ && !scripted_; }
  // A timer that breaks, has stopped or reads as scripted.
  [[nodiscard]] std::uint32_t otherCount();

  const Clock &clock_;
  std::uint32_t start_;
  bool scripted_ = false;
  std::deque<std::uint32_t> script_;
  std::optional<std::uint32_t> stoppedAt_;
  std::optional<Nanoseconds> breaksAt_;
  PmTimerBreak breaksTo_ = PmTimerBreak::Stopped;
};

}  // namespace model
