// Documents under idempotency keys. A key is answered once by the register
// and ever after from the journal: the document is written down with the tape
// count before it is sent and its answer after, so that a retry, a second
// client with the same key or a restart after a crash never prints it twice.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "document_requests.h"
#include "document_verdict.h"
#include "journal.h"
#include "reply.h"

namespace varnolo::service {

// What became of a document the register was asked for (never of a replay):
// for the log and the metrics.
struct DocumentEvent {
  std::string key;
  std::string kind;
  // "printed", "refused" (nothing registered) or "unknown"; for a document
  // settled after a restart, "not-printed" instead of "refused".
  std::string outcome;
  std::optional<int32_t> result;   // none when the answer was lost
  std::optional<bool> registered;  // none: unknown
  int httpStatus = 0;
  bool settledAfterRestart = false;
  bool journalFailed = false;  // the outcome could not be written down
};

class DocumentDesk {
 public:
  // `wallMs` stamps journal entries; it must survive a restart (the wall
  // clock), unlike the witness's clock.
  // `firstEntry` reads the fingerprint of the tape's first entry, for the
  // journal to tell a tape closed and filled again past the service from the
  // one it knew (none: counts alone).
  using FirstEntryReader = std::function<std::optional<std::string>()>;
  DocumentDesk(Journal& journal, client::TapeWitness witness, std::function<int64_t()> wallMs,
               FirstEntryReader firstEntry = {});

  // A key already answered: its stored answer, or 422 when this request's
  // body is not the one the key was first used with. Nothing when the key
  // must go to the register (new, or its first request still in flight).
  std::optional<Reply> Replay(const std::string& key, const std::string& canonicalBody);

  // On the worker thread, with the session open: the key's stored answer, or
  // the document sent, judged and written down.
  Reply Run(const std::string& key, const std::string& canonicalBody, const DocumentRequest& doc);

  // After every session start, before anything else runs: each document a
  // crash left in flight is settled from the tape count. False when the
  // register could not tell (the session is then not to be used).
  bool SettleInFlight();

  // Called on the worker thread after each document run or settled.
  void OnDocument(std::function<void(const DocumentEvent&)> observer) {
    observer_ = std::move(observer);
  }

 private:
  Reply Send(const std::string& key, const std::string& canonicalBody, const DocumentRequest& doc);
  bool Settle(const JournalEntry& entry);
  void Tell(DocumentEvent event) const {
    if (observer_) observer_(event);
  }
  std::optional<uint16_t> QuietCount();
  Journal& journal_;
  client::TapeWitness witness_;
  std::function<int64_t()> wallMs_;
  FirstEntryReader firstEntry_;
  std::function<void(const DocumentEvent&)> observer_;
};

// The journal's copy of a request: the path's kind and the body as canonical
// JSON, so that the same request sent with other spacing or key order is the
// same request.
std::string CanonicalRequest(const std::string& kind, const nlohmann::json& body);

}  // namespace varnolo::service
