// Each register on its own schedule: the journal read every interval, the
// tape every tape interval, and after a failure a pause that doubles up to a
// minute, so a store that is down or slow costs only its own thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "register_collector.h"

namespace varnolo::collect {

// Set once, from a signal's thread; wakes every pause.
class StopSignal {
 public:
  void Request();
  bool Requested() const;
  // Waits `ms` or until stop is requested; true when it was.
  bool WaitFor(uint32_t ms);
  // For reads under way to watch.
  const std::atomic<bool>* flag() const { return &stop_; }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> stop_{false};
};

struct LoopSettings {
  uint32_t intervalMs = 500;       // between journal reads
  uint32_t tapeIntervalMs = 2000;  // between tape reads
  uint32_t standbyMs = 1000;       // between tries for a register another collector has
};

using LogLine = std::function<void(const std::string&)>;

// The pause after a failure that followed one of `previousMs` (0: none).
uint32_t RetryPauseMs(uint32_t previousMs);

// Collects until stop is requested.
void RunRegister(RegisterCollector& collector, const LoopSettings& settings, StopSignal& stop,
                 const LogLine& log);

// Collects what is there now; false when the register could not be read or
// written (said through `log`) or stop was requested first.
bool CollectOnce(RegisterCollector& collector, const StopSignal& stop, const LogLine& log);

}  // namespace varnolo::collect
