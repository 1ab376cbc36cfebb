/*
 * Drives a RegisterCollector over time: RunRegister keeps two schedules, one for journal rounds
 * and one for tape rounds, and runs whichever is due until the StopSignal is set, while
 * CollectOnce repeats tape rounds until one reports it caught up. Each schedule is a RoundState
 * holding its next due time, its current retry pause and the last error it logged, so a failure
 * that repeats every retry is logged and noted on the register once. StopSignal's mutex and
 * condition variable let a pause end as soon as stop is requested.
 */
#include "register_loop.h"

#include <algorithm>

namespace varnolo::collect {

// The flag is set under the mutex that WaitFor holds while it checks its predicate, so a waiter
// cannot check, miss the notify and sleep its whole pause.
void StopSignal::Request() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
}

bool StopSignal::Requested() const { return stop_.load(); }

bool StopSignal::WaitFor(uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate absorbs spurious wakeups; the result is true when woken by stop and false when
  // the pause simply ran out.
  return wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
}

uint32_t RetryPauseMs(uint32_t previousMs) {
  // From no failure the pause starts at a second and doubles each time: 0 gives 1000, then 2000,
  // 4000, 8000, 16000, 32000, and 64000 is cut to 60000, where it stays.
  return previousMs == 0 ? 1000 : std::min<uint32_t>(previousMs * 2, 60000);
}

namespace {

std::string Counts(const RoundResult& r) {
  return std::to_string(r.documents) + " documents, " + std::to_string(r.tapeEntries) +
         " tape entries, " + std::to_string(r.findings) + " findings";
}

using Clock = std::chrono::steady_clock;

// One kind of round's health: a failure pauses that kind of round alone (a
// register whose tape cannot be read still has its journal read), and its
// reason is said once.
struct RoundState {
  // Starting at now makes both kinds of round due on the loop's first pass.
  Clock::time_point next = Clock::now();
  uint32_t retryMs = 0;
  std::string lastError;

  bool Due(Clock::time_point now) const { return now >= next; }
  void Succeeded(Clock::time_point now, uint32_t intervalMs) {
    retryMs = 0;
    lastError.clear();
    next = now + std::chrono::milliseconds(intervalMs);
  }
  // True when the reason is new.
  bool Failed(Clock::time_point now, const std::string& error) {
    // Comparing with lastError lets the same error, repeated on every retry, return true only the
    // first time; a different error returns true again.
    retryMs = RetryPauseMs(retryMs);
    next = now + std::chrono::milliseconds(retryMs);
    const bool fresh = error != lastError;
    lastError = error;
    return fresh;
  }
};

}  // namespace

void RunRegister(RegisterCollector& collector, const LoopSettings& settings, StopSignal& stop,
                 const LogLine& log) {
  const std::string name = collector.source().name + ": ";
  RoundState journal, tape;
  bool failing = false;
  bool standingBy = false;
  while (!stop.Requested()) {
    const Clock::time_point now = Clock::now();
    if (!journal.Due(now) && !tape.Due(now)) {
      // duration_cast truncates, so the added millisecond keeps the wait from ending just short of
      // the due time: 499.7 ms left becomes 499, then 500.
      const auto wait = std::min(journal.next, tape.next) - now;
      stop.WaitFor(static_cast<uint32_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(wait).count() + 1));
      continue;
    }
    // When both are due the tape round is chosen, since it also reads the journal.
    const bool tapeRound = tape.Due(now);
    RoundState& state = tapeRound ? tape : journal;
    const RoundResult r = tapeRound ? collector.TapeRound() : collector.JournalRound();
    const Clock::time_point after = Clock::now();
    switch (r.outcome) {
      case RoundResult::Outcome::kCollected:
        state.Succeeded(after, tapeRound ? settings.tapeIntervalMs : settings.intervalMs);
        // A tape round reads the journal too.
        if (tapeRound) journal.Succeeded(after, settings.intervalMs);
        // A round that left more behind is due again at once instead of after its interval.
        if (!r.caughtUp) state.next = after;
        if (standingBy) log(name + "taken over by this collector");
        standingBy = false;
        // A journal success clears only the journal's error, so "collecting again" waits until
        // neither kind has an error standing.
        if (failing && journal.lastError.empty() && tape.lastError.empty()) {
          log(name + "collecting again");
          failing = false;
        }
        break;
      case RoundResult::Outcome::kHeldElsewhere:
        if (!standingBy) log(name + "collected by another collector; standing by");
        standingBy = true;
        // Standing by pushes both schedules out alike, whichever kind of round found the register
        // held.
        journal.next = tape.next = after + std::chrono::milliseconds(settings.standbyMs);
        break;
      case RoundResult::Outcome::kServiceFailed:
      case RoundResult::Outcome::kDatabaseFailed:
        failing = true;
        if (state.Failed(after, r.error)) {
          log(name + r.error + "; nothing of this round was written, trying again");
          collector.NoteFailure(r.error);
        }
        // A database that cannot be written fails both kinds alike.
        if (r.outcome == RoundResult::Outcome::kDatabaseFailed) {
          // std::max keeps a schedule that was already due later, and pulls neither earlier.
          journal.next = std::max(journal.next, state.next);
          tape.next = std::max(tape.next, state.next);
        }
        break;
    }
  }
}

bool CollectOnce(RegisterCollector& collector, const StopSignal& stop, const LogLine& log) {
  const std::string name = collector.source().name + ": ";
  RoundResult total;
  for (;;) {
    // The comma expression logs and then returns false.
    if (stop.Requested()) return log(name + "stopped before it was collected"), false;
    const RoundResult r = collector.TapeRound();
    if (r.outcome == RoundResult::Outcome::kHeldElsewhere) {
      log(name + "collected by another collector");
      return true;
    }
    if (r.outcome != RoundResult::Outcome::kCollected) {
      log(name + r.error + "; nothing of this round was written");
      collector.NoteFailure(r.error);
      return false;
    }
    total.documents += r.documents;
    total.tapeEntries += r.tapeEntries;
    total.findings += r.findings;
    // Rounds that succeeded before a failing one are not undone; the failure message speaks only
    // of the failing round.
    if (r.caughtUp) break;
  }
  log(name + Counts(total));
  return true;
}

}  // namespace varnolo::collect
