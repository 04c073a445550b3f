// Folds a call's traffic as it comes, in time order, so that a poll loop of
// any length costs one line: waits with no other line between them (the
// delays of a status poll, whose reads are no traffic lines) become one wait;
// then a round of up to kMaxRound lines that repeats at least kMinRounds
// times in a row becomes one poll-loop line with its count, span and time
// spent waiting. A round may itself hold a folded loop, so loops inside
// loops fold too.
#pragma once
#include <cstddef>
#include <optional>
#include <vector>

#include "tools/platsim/traffic_line.h"

namespace platsim {

class LineFolder {
 public:
  static constexpr std::size_t kMaxRound = 8;
  static constexpr std::size_t kMinRounds = 3;

  void add(TrafficLine line);
  // Closes what is still open; the call has returned.
  std::vector<TrafficLine> finish();

 private:
  struct Keyed {
    TrafficLine line;
    std::uint64_t key;
  };
  void addMerged(TrafficLine line);  // after the merge of waits
  void closeLoop(bool endedWithCall);
  void emit(Keyed line);
  void detectLoop();

  std::optional<TrafficLine> pendingWait_;
  std::vector<Keyed> tail_;      // the last lines not yet emitted, where a loop may begin
  // The loop being folded: its round, the rounds seen, and the lines of the round in progress.
  std::vector<Keyed> round_;
  std::size_t rounds_ = 0;
  std::vector<Keyed> partial_;
  model::Nanoseconds loopBegin_ = 0, loopEnd_ = 0, loopWaited_ = 0;
  std::vector<TrafficLine> out_;
};

}  // namespace platsim
