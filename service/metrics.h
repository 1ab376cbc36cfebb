// What the service has done, as counts for a shop's monitoring: documents by
// kind and outcome, verdicts settled after a restart, the line, the queue,
// how long requests took and journal failures, in the Prometheus text format.
// Counts only: never a key, a token or a document's contents.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "register_worker.h"

namespace varnolo::service {

class Metrics {
 public:
  // `kinds`: every document kind the service prints, each shown from the
  // start with its counts at 0.
  explicit Metrics(const std::vector<std::string>& kinds);

  // `outcome`: "printed", "refused" or "unknown".
  void CountDocument(const std::string& kind, const std::string& outcome);
  // `outcome`: "printed", "not-printed" or "unknown".
  void CountSettled(const std::string& outcome);
  void CountJournalFailure();
  void ObserveRequest(double seconds);

  // The exposition, with the line's state and the queue as `status` has them.
  std::string Text(const WorkerStatus& status) const;

  // The upper bounds of the request duration buckets, in seconds.
  static constexpr std::array<double, 12> kBuckets{0.005, 0.01, 0.025, 0.05, 0.1, 0.25,
                                                   0.5,   1,    2.5,   5,    10,  30};

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, uint64_t> documents_;
  std::map<std::string, uint64_t> settled_;
  uint64_t journalFailures_ = 0;
  std::array<uint64_t, kBuckets.size()> buckets_{};  // not cumulative
  uint64_t requests_ = 0;
  double requestSeconds_ = 0;
};

}  // namespace varnolo::service
