#include "register_loop.h"

#include <algorithm>

namespace varnolo::collect {

void StopSignal::Request() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
}

bool StopSignal::Requested() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stop_;
}

bool StopSignal::WaitFor(uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
}

uint32_t RetryPauseMs(uint32_t previousMs) {
  return previousMs == 0 ? 1000 : std::min<uint32_t>(previousMs * 2, 60000);
}

namespace {

std::string Counts(const RoundResult& r) {
  return std::to_string(r.documents) + " documents, " + std::to_string(r.tapeEntries) +
         " tape entries, " + std::to_string(r.findings) + " findings";
}

}  // namespace

void RunRegister(RegisterCollector& collector, const LoopSettings& settings, StopSignal& stop,
                 const LogLine& log) {
  using Clock = std::chrono::steady_clock;
  const std::string name = collector.source().name + ": ";
  Clock::time_point nextTape = Clock::now();
  uint32_t retryMs = 0;
  std::string lastError;
  bool standingBy = false;
  while (!stop.Requested()) {
    const bool tapeDue = Clock::now() >= nextTape;
    const RoundResult r = tapeDue ? collector.TapeRound() : collector.JournalRound();
    if (tapeDue) nextTape = Clock::now() + std::chrono::milliseconds(settings.tapeIntervalMs);
    uint32_t pauseMs = settings.intervalMs;
    switch (r.outcome) {
      case RoundResult::Outcome::kCollected:
        if (!lastError.empty()) log(name + "collecting again");
        if (standingBy) log(name + "taken over by this collector");
        lastError.clear();
        standingBy = false;
        retryMs = 0;
        if (!r.caughtUp) pauseMs = 0;
        break;
      case RoundResult::Outcome::kHeldElsewhere:
        if (!standingBy) log(name + "collected by another collector; standing by");
        standingBy = true;
        pauseMs = settings.standbyMs;
        break;
      case RoundResult::Outcome::kServiceFailed:
      case RoundResult::Outcome::kDatabaseFailed:
        retryMs = RetryPauseMs(retryMs);
        pauseMs = retryMs;
        if (r.error != lastError) {
          log(name + r.error + "; nothing of this round was written, trying again");
          if (r.outcome == RoundResult::Outcome::kServiceFailed) collector.NoteFailure(r.error);
        }
        lastError = r.error;
        break;
    }
    if (pauseMs > 0) stop.WaitFor(pauseMs);
  }
}

bool CollectOnce(RegisterCollector& collector, const LogLine& log) {
  const std::string name = collector.source().name + ": ";
  RoundResult total;
  for (;;) {
    const RoundResult r = collector.TapeRound();
    if (r.outcome == RoundResult::Outcome::kHeldElsewhere) {
      log(name + "collected by another collector");
      return true;
    }
    if (r.outcome != RoundResult::Outcome::kCollected) {
      log(name + r.error + "; nothing of this round was written");
      if (r.outcome == RoundResult::Outcome::kServiceFailed) collector.NoteFailure(r.error);
      return false;
    }
    total.documents += r.documents;
    total.tapeEntries += r.tapeEntries;
    total.findings += r.findings;
    if (r.caughtUp) break;
  }
  log(name + Counts(total));
  return true;
}

}  // namespace varnolo::collect
