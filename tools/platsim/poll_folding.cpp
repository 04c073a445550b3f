/*
 * Compresses a stream of traffic lines as it arrives, comparing lines by their keys. Neighbouring
 * waits are merged first; the result either continues the open loop or joins the tail, whose end
 * is searched for a repeat. A closed loop returns to the tail as one line, where it can become
 * part of an outer loop. A loop is open exactly while round_ is not empty, and partial_ then holds
 * the matched start of its next round. finish comes last, because it moves the output away.
 */
#include "tools/platsim/poll_folding.h"

#include <algorithm>

namespace platsim {

namespace {

model::Nanoseconds waitedIn(const TrafficLine &line) {
  if (const auto *w = std::get_if<WaitRun>(&line.detail)) return w->waited;
  if (const auto *p = std::get_if<PollLoop>(&line.detail)) return p->waited;
  return 0;
}

}  // namespace

void LineFolder::add(TrafficLine line) {
  if (line.kind == TrafficKind::Wait) {
    // A wait is held back until a line of another kind arrives, since its full length is not known
    // before.
    if (!pendingWait_) {
      pendingWait_ = std::move(line);
      return;
    }
    auto &run = std::get<WaitRun>(pendingWait_->detail);
    run.waited += std::get<WaitRun>(line.detail).waited;
    run.count++;
    pendingWait_->end = line.end;
    return;
  }
  if (pendingWait_) {
    addMerged(std::move(*pendingWait_));
    pendingWait_.reset();
  }
  addMerged(std::move(line));
}

void LineFolder::addMerged(TrafficLine line) {
  const std::uint64_t key = lineKey(line);
  if (!round_.empty()) {
    // partial_ is emptied whenever it fills a round, so its size is always a valid index of the
    // line expected next.
    if (key == round_[partial_.size()].key) {
      partial_.push_back({std::move(line), key});
      if (partial_.size() == round_.size()) {
        rounds_++;
        for (const auto &k : partial_) {
          loopEnd_ = std::max(loopEnd_, k.line.end);
          loopWaited_ += waitedIn(k.line);
        }
        partial_.clear();
      }
      return;
    }
    // The loop is broken. Its line goes to the tail first, then the lines of the unfinished round,
    // then the new one, which keeps time order. They pass through addMerged again because closing
    // this loop may have opened an outer one that they continue.
    std::vector<Keyed> unfinished = std::move(partial_);
    partial_.clear();
    closeLoop(false);
    for (auto &k : unfinished) addMerged(std::move(k.line));
    addMerged(std::move(line));
    return;
  }
  tail_.push_back({std::move(line), key});
  detectLoop();
}

void LineFolder::detectLoop() {
  const std::size_t n = tail_.size();
  // Shorter rounds are tried first, so A A A folds as a round of one line.
  for (std::size_t p = 1; p <= kMaxRound && p * kMinRounds <= n; p++) {
    const std::size_t from = n - p * kMinRounds;
    bool repeats = true;
    for (std::size_t i = 0; i < p * kMinRounds && repeats; i++) repeats = tail_[from + i].key == tail_[n - p + i % p].key;
    if (!repeats) continue;
    round_.assign(tail_.begin() + static_cast<std::ptrdiff_t>(from), tail_.begin() + static_cast<std::ptrdiff_t>(from + p));
    rounds_ = kMinRounds;
    loopBegin_ = tail_[from].line.at;
    loopEnd_ = loopBegin_;
    loopWaited_ = 0;
    for (std::size_t i = from; i < n; i++) {
      loopEnd_ = std::max(loopEnd_, tail_[i].line.end);
      loopWaited_ += waitedIn(tail_[i].line);
    }
    tail_.resize(from);  // the lines before it stay, to fold with the loop's line into an outer loop
    return;
  }
  // The longest window is 8 * 3 = 24 lines, so at 25 the oldest is emitted, which bounds the tail.
  if (n > kMaxRound * kMinRounds) {
    emit(std::move(tail_.front()));
    tail_.erase(tail_.begin());
  }
}

void LineFolder::closeLoop(bool endedWithCall) {
  // The loop shows as the kind of traffic it polls with: its first I2C access,
  // else its first line that is no wait.
  auto first = [&](auto pred) { return std::find_if(round_.begin(), round_.end(), [&](const Keyed &k) { return pred(k.line.kind); }); };
  auto polled = first([](TrafficKind k) { return k == TrafficKind::I2c; });
  if (polled == round_.end()) polled = first([](TrafficKind k) { return k != TrafficKind::Wait; });
  const TrafficKind kind = polled != round_.end() ? polled->line.kind : TrafficKind::Wait;
  PollLoop loop{{}, rounds_, loopWaited_, endedWithCall};
  for (auto &k : round_) loop.pattern.push_back(std::move(k.line));
  // Has to be empty before detectLoop, which may store an outer loop's round here.
  round_.clear();
  TrafficLine line{loopBegin_, loopEnd_, kind, std::move(loop)};
  const std::uint64_t key = lineKey(line);
  tail_.push_back({std::move(line), key});
  detectLoop();
}

void LineFolder::emit(Keyed line) { out_.push_back(std::move(line.line)); }

std::vector<TrafficLine> LineFolder::finish() {
  if (pendingWait_) {
    addMerged(std::move(*pendingWait_));
    pendingWait_.reset();
  }
  // A loop still open ends here; what was left of its round may close an outer one.
  while (!round_.empty()) {
    std::vector<Keyed> unfinished = std::move(partial_);
    partial_.clear();
    // Closing may open an outer loop, hence the surrounding while. The loop counts as ended with
    // the call only if no round was left unfinished.
    closeLoop(unfinished.empty());
    for (auto &k : unfinished) addMerged(std::move(k.line));
  }
  for (auto &k : tail_) emit(std::move(k));
  tail_.clear();
  return std::move(out_);
}

}  // namespace platsim
