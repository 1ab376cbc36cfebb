/*
 * Turns the worker's status, the register target and journal entries into the JSON that the status
 * endpoint and page read, with StatusJson calling JournalEntryJson for each of the last entries.
 */
#include "status_report.h"

namespace varnolo::service {

using nlohmann::json;

namespace {

// What was written down as JSON; null when it does not parse.
json Parsed(const std::string& text) {
  // The false third argument makes a malformed string yield a discarded value instead of throwing,
  // so one damaged journal text becomes null rather than failing the whole report.
  json j = json::parse(text, nullptr, false);
  return j.is_discarded() ? json(nullptr) : j;
}

}  // namespace

json JournalEntryJson(const JournalEntry& e, bool withRequest) {
  // Empty optionals become JSON null, so every field is present in every entry.
  auto maybe = [](const auto& v) { return v ? json(*v) : json(nullptr); };
  json j{{"seq", e.seq},
         {"key", e.key},
         {"document", e.kind},
         {"state", e.inFlight ? "in flight" : "answered"},
         {"httpStatus", e.httpStatus},
         {"result", maybe(e.result)},
         {"registered", maybe(e.registered)},
         {"tapeCountBefore", maybe(e.tapeBefore)},
         {"tapeCountAfter", maybe(e.tapeAfter)},
         {"tape", e.tape},
         {"startedMs", e.startedMs},
         {"finishedMs", maybe(e.finishedMs)}};
  if (!e.settledBy.empty()) j["settledBy"] = e.settledBy;
  if (withRequest) {
    j["request"] = Parsed(e.request);
    // An in-flight entry has no answer yet, so its response is null whatever the field holds.
    j["response"] = e.inFlight ? json(nullptr) : Parsed(e.response);
  }
  return j;
}

json StatusJson(const WorkerStatus& s, const client::Target& target, Journal& journal, bool open,
                size_t lastDocuments) {
  json documents = json::array();
  for (const JournalEntry& e : journal.Last(lastDocuments)) {
    documents.push_back(JournalEntryJson(e));
    // Dropped after the entry is built, so the open page never carries idempotency keys.
    if (open) documents.back().erase("key");
  }
  return json{{"register",
               {{"state", LineStateName(s.state)},
                {"port", target.port},
                {"registerNumber", target.registerNumber},
                {"sessionsOpened", s.sessionsOpened},
                {"nextAttemptMs", s.nextAttemptMs}}},
              {"queue", {{"queued", s.queued}, {"limit", s.queueLimit}, {"busy", s.busy}}},
              {"requestsRun", s.requestsRun},
              {"documents", documents}};
}

}  // namespace varnolo::service
