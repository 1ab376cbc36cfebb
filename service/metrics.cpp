/*
 * Keeps counters behind one mutex and renders them as Prometheus text on request. The Count and
 * Observe methods only increment, while Text reads every counter under the same lock. Text merges
 * the counters with a WorkerStatus that the caller passes in, so line and queue figures come from
 * that snapshot, not from this object. The constructor seeds the document and settled series at
 * zero, so each one is shown before its first event.
 */
#include "metrics.h"

#include <cstdio>
#include <sstream>

namespace varnolo::service {

namespace {

// These outcomes are seeded for each kind. An outcome not listed here is still counted, because
// operator[] adds its entry on first use.
const char* const kOutcomes[] = {"printed", "refused", "unknown"};
const char* const kSettledOutcomes[] = {"printed", "not-printed", "unknown"};
// Every state is listed so the gauge always prints all four series, with exactly one of them at 1.
const LineState kLineStates[] = {LineState::kStarting, LineState::kOnline, LineState::kReconnecting,
                                 LineState::kStopping};

// A number as short as it can be written: 0.005, 2.5, 30.
std::string Number(double v) {
  // With %.9g, trailing zeros and an unneeded decimal point are dropped, so 30 prints as 30 and
  // 0.005 as 0.005. Nine significant digits fit easily within 32 bytes.
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// Writes the HELP and TYPE lines that precede a metric family's samples.
void Family(std::ostringstream& out, const char* name, const char* type, const char* help) {
  out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
}

}  // namespace

// Every listed kind gets one zero entry per outcome, so a kind that has printed nothing still
// shows three series.
Metrics::Metrics(const std::vector<std::string>& kinds) {
  for (const std::string& kind : kinds)
    for (const char* outcome : kOutcomes) documents_[{kind, outcome}] = 0;
  for (const char* outcome : kSettledOutcomes) settled_[outcome] = 0;
}

void Metrics::CountDocument(const std::string& kind, const std::string& outcome) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++documents_[{kind, outcome}];
}

void Metrics::CountSettled(const std::string& outcome) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++settled_[outcome];
}

void Metrics::CountJournalFailure() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++journalFailures_;
}

void Metrics::ObserveRequest(double seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++requests_;
  requestSeconds_ += seconds;
  // A request is counted in the first bucket whose bound it does not exceed, so 0.03 s lands in
  // the 0.05 bucket. A request over 30 s lands in no bucket and shows only in requests_, which
  // serves as the +Inf bucket.
  for (size_t i = 0; i < kBuckets.size(); ++i) {
    if (seconds <= kBuckets[i]) {
      ++buckets_[i];
      break;
    }
  }
}

std::string Metrics::Text(const WorkerStatus& status) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::ostringstream out;
  Family(out, "varnolo_documents_total", "counter",
         "Documents the register was asked for, by kind and outcome (printed, refused: nothing "
         "registered, unknown: nobody can tell).");
  // std::map keeps the samples ordered by kind, then by outcome.
  for (const auto& [labels, count] : documents_)
    out << "varnolo_documents_total{kind=\"" << labels.first << "\",outcome=\"" << labels.second
        << "\"} " << count << '\n';
  Family(out, "varnolo_documents_settled_total", "counter",
         "Documents a stop left without an answer, settled from the control tape after a "
         "restart.");
  for (const auto& [outcome, count] : settled_)
    out << "varnolo_documents_settled_total{outcome=\"" << outcome << "\"} " << count << '\n';
  Family(out, "varnolo_line_state", "gauge", "The register's line: 1 for its present state.");
  for (LineState state : kLineStates)
    out << "varnolo_line_state{state=\"" << LineStateName(state) << "\"} "
        << (state == status.state ? 1 : 0) << '\n';
  Family(out, "varnolo_line_reconnections_total", "counter",
         "Sessions opened again after the register stopped answering.");
  // Every session after the first is a reconnection, so 3 sessions opened give 2. Before any
  // session has opened, the guard keeps the unsigned value from wrapping below zero.
  out << "varnolo_line_reconnections_total "
      << (status.sessionsOpened > 0 ? status.sessionsOpened - 1 : 0) << '\n';
  Family(out, "varnolo_queue_depth", "gauge", "Requests waiting for the register.");
  out << "varnolo_queue_depth " << status.queued << '\n';
  Family(out, "varnolo_queue_limit", "gauge", "Requests that may wait for the register.");
  out << "varnolo_queue_limit " << status.queueLimit << '\n';
  Family(out, "varnolo_request_duration_seconds", "histogram",
         "Time from a request's arrival to its answer.");
  // buckets_ holds per-bucket counts, and this running sum turns them into the cumulative le
  // counts the format needs. For example, 2 requests at 0.004 s and 1 at 0.03 s give le=0.005 2,
  // le=0.01 2, le=0.025 2 and le=0.05 3.
  uint64_t cumulative = 0;
  for (size_t i = 0; i < kBuckets.size(); ++i) {
    cumulative += buckets_[i];
    out << "varnolo_request_duration_seconds_bucket{le=\"" << Number(kBuckets[i]) << "\"} "
        << cumulative << '\n';
  }
  out << "varnolo_request_duration_seconds_bucket{le=\"+Inf\"} " << requests_ << '\n'
      << "varnolo_request_duration_seconds_sum " << Number(requestSeconds_) << '\n'
      << "varnolo_request_duration_seconds_count " << requests_ << '\n';
  Family(out, "varnolo_journal_write_failures_total", "counter",
         "Outcomes the journal could not write down.");
  out << "varnolo_journal_write_failures_total " << journalFailures_ << '\n';
  return out.str();
}

}  // namespace varnolo::service
