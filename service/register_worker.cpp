/*
 * Runs a single worker thread that owns the register session and drives it from a mutex-guarded
 * queue. Submit appends work and wakes Loop. Loop opens the session with doubling pauses, takes
 * one job at a time, runs it outside the lock and hands the reply to its callback. When the line
 * is quiet, Loop probes it and ends a silent session so the next turn reopens it. Stop raises a
 * flag that every wait checks, then joins the thread, and Loop answers the queued requests with
 * 503 before returning.
 */
#include "register_worker.h"

#include <algorithm>
#include <chrono>
#include <iostream>

#include "event_log.h"
#include "varnolo.h"

namespace varnolo::service {

const char* LineStateName(LineState state) {
  switch (state) {
    case LineState::kStarting:
      return "starting";
    case LineState::kOnline:
      return "online";
    case LineState::kReconnecting:
      return "reconnecting";
    case LineState::kStopping:
      return "stopping";
  }
  // Reached only for a value outside the four enumerators.
  return "unknown";
}

RegisterWorker::RegisterWorker(Settings settings) : settings_(std::move(settings)) {
  // Copied into the status so that Status readers, such as the metrics page, can show the limit.
  status_.queueLimit = settings_.queueLimit;
}

RegisterWorker::~RegisterWorker() { Stop(); }

void RegisterWorker::Start() {
  thread_ = std::thread([this] { Loop(); });
}

bool RegisterWorker::Submit(Job job, Done done) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A full queue refuses further work, so with a limit of 32 and 32 waiting, Submit returns false.
  // After Stop, every call returns false.
  if (stop_ || queue_.size() >= settings_.queueLimit) return false;
  queue_.push_back(Pending{std::move(job), std::move(done)});
  status_.queued = queue_.size();
  wake_.notify_all();
  return true;
}

// The flag is set and the waiters are woken under the lock. join runs only after the lock is
// released, because Loop needs the mutex to see stop_ and finish.
void RegisterWorker::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    status_.state = LineState::kStopping;
    wake_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

WorkerStatus RegisterWorker::Status() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

// Returns true as soon as stop_ is set, so a reconnection pause ends at once on Stop instead of
// running to its full length.
bool RegisterWorker::WaitStopOr(uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
}

// The queue is swapped out under the lock and the callbacks run after it is released. Requests
// submitted meanwhile go into the fresh queue.
void RegisterWorker::AnswerQueued(const Reply& reply) {
  std::deque<Pending> waiting;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting.swap(queue_);
    status_.queued = 0;
  }
  for (Pending& p : waiting) p.done(reply);
}

bool RegisterWorker::OpenSession() {
  SetOpening(true);
  session_.emplace(settings_.target);
  // onSessionOpen runs only when open succeeds, and an empty function counts as passing. The
  // opening flag and lastTurn bracket this step because it may wait a long time.
  const bool open = session_->open() && (!settings_.onSessionOpen || settings_.onSessionOpen());
  SetOpening(false);
  if (open) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++status_.sessionsOpened;
    if (!stop_) status_.state = LineState::kOnline;
    status_.nextAttemptMs = 0;
    return true;
  }
  session_.reset();
  return false;
}

void RegisterWorker::SetOpening(bool opening) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_.opening = opening;
  status_.lastTurn = std::chrono::steady_clock::now();
}

void RegisterWorker::CloseSession() {
  session_.reset();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!stop_) status_.state = LineState::kReconnecting;
}

bool RegisterWorker::LineAnswers() {
  uint16_t count = 0;
  // The second query runs only when the first one fails, so one lost answer does not end the
  // session.
  return CRGetNumOfShoppings(&count) == CR_OK || CRGetNumOfShoppings(&count) == CR_OK;
}

void RegisterWorker::Loop() {
  uint32_t backoff = settings_.firstBackoffMs;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      status_.lastTurn = std::chrono::steady_clock::now();
    }
    if (!session_) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) break;
      }
      if (!OpenSession()) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          if (!stop_) status_.state = LineState::kReconnecting;
          status_.nextAttemptMs = backoff;
        }
        LogEvent(Level::kWarning, "register-silent",
                 {{"register", settings_.target.registerNumber},
                  {"port", settings_.portName},
                  {"nextTryMs", backoff}});
        // With the default 500 ms pause, Retry-After rounds up to 1 s; with 10000 ms it is 10 s.
        AnswerQueued(ErrorReply(503, "the register does not answer; the service is reconnecting",
                                static_cast<int>((backoff + 999) / 1000)));
        if (WaitStopOr(backoff)) break;
        // The pause doubles after each failure up to maxBackoffMs, so with the defaults it goes
        // 500, 1000, 2000, 4000, 8000, then stays at 10000 ms. A successful open resets it.
        backoff = std::min(backoff * 2, settings_.maxBackoffMs);
        continue;
      }
      backoff = settings_.firstBackoffMs;
      LogEvent(Level::kInfo, "session-open",
               {{"register", settings_.target.registerNumber}, {"port", settings_.portName}});
    }

    Pending next;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // When nothing arrives within idleProbeMs, the line is probed. A silent line ends the
      // session, and the next turn tries to reopen it.
      const bool woken = wake_.wait_for(lock, std::chrono::milliseconds(settings_.idleProbeMs),
                                        [this] { return stop_ || !queue_.empty(); });
      if (stop_) break;
      if (!woken) {
        lock.unlock();
        if (!LineAnswers()) CloseSession();
        continue;
      }
      next = std::move(queue_.front());
      queue_.pop_front();
      status_.queued = queue_.size();
      status_.busy = true;
    }
    // The job runs without the lock, so Submit and Status go on meanwhile. Both flags are read
    // before the reply is moved into done.
    Reply reply = next.job();
    const bool silent = RegisterSilent(reply.libraryResult);
    const bool journalFailed = reply.journalFailed;
    next.done(std::move(reply));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      status_.busy = false;
      ++status_.requestsRun;
    }
    // After a journal failure the session is restarted, so the next OpenSession runs onSessionOpen
    // again before any other request.
    if (journalFailed) {
      LogEvent(Level::kError, "journal-failed",
               {{"message",
                 "the journal could not record an outcome; the session is started anew to "
                 "settle it"}});
      CloseSession();
    } else if (silent && !LineAnswers()) {
      CloseSession();
    }
  }
  // Anything still queued at shutdown gets 503 with a 5 s Retry-After. Because stop_ is set,
  // CloseSession leaves the state as stopping.
  AnswerQueued(ErrorReply(503, "the service is stopping", 5));
  CloseSession();
}

}  // namespace varnolo::service
