/*
 * Runs documents under idempotency keys against the journal. Run answers a known key from its
 * stored reply; otherwise Send writes the entry down, has the register run the document, then
 * finishes or forgets the entry. A tape-judged document has its tape count before the run written
 * down before sending, and the count after decides whether it registered. Other documents rely on
 * the reply's own registered field. After each session start SettleInFlight must run before any
 * Run, settling every entry a crash left in flight from the tape count.
 */
#include "document_desk.h"

#include "document_outcome.h"
#include "varnolo.h"

namespace varnolo::service {

using nlohmann::json;

namespace {

// 2 and 2.0 are the same amount: every number is written as a double.
json WithPlainNumbers(const json& v) {
  // Integers become doubles, so 2 and 2.0 give the same text. Object keys come out sorted, so key
  // order does not matter either.
  if (v.is_number()) return json(v.get<double>());
  if (v.is_object()) {
    json out = json::object();
    for (const auto& [key, item] : v.items()) out[key] = WithPlainNumbers(item);
    return out;
  }
  if (v.is_array()) {
    json out = json::array();
    for (const json& item : v) out.push_back(WithPlainNumbers(item));
    return out;
  }
  return v;
}

}  // namespace

std::string CanonicalRequest(const std::string& kind, const json& body) {
  return json{{"kind", kind}, {"body", WithPlainNumbers(body)}}.dump();
}

DocumentDesk::DocumentDesk(Journal& journal, client::TapeWitness witness,
                           std::function<int64_t()> wallMs, FirstEntryReader firstEntry)
    : journal_(journal),
      witness_(std::move(witness)),
      wallMs_(std::move(wallMs)),
      firstEntry_(std::move(firstEntry)) {}

namespace {

Reply StoredReply(const JournalEntry& e) {
  Reply reply;
  reply.status = e.httpStatus;
  reply.body = json::parse(e.response, nullptr, false);
  // A stored response that no longer parses is answered as an empty object with the stored status.
  if (reply.body.is_discarded()) reply.body = json::object();
  reply.body["replayed"] = true;
  return reply;
}

}  // namespace

std::optional<Reply> DocumentDesk::Replay(const std::string& key,
                                          const std::string& canonicalBody) {
  const std::optional<JournalEntry> e = journal_.Find(key);
  if (!e) return std::nullopt;
  // The body is checked before the in-flight state, so a different request under a key still in
  // flight gets 422, not 409.
  if (e->request != canonicalBody) {
    return ErrorReply(422, "the Idempotency-Key \"" + key + "\" was used for another request (a " +
                               e->kind + "); a new document needs a new key");
  }
  // Same request still in flight: Run refuses it with 409.
  if (e->inFlight) return std::nullopt;
  return StoredReply(*e);
}

Reply DocumentDesk::Run(const std::string& key, const std::string& canonicalBody,
                        const DocumentRequest& doc) {
  if (std::optional<Reply> stored = Replay(key, canonicalBody)) return *stored;
  if (journal_.Find(key)) {
    // In flight and not settled: only a crash leaves that, and the session
    // settles it before it runs anything.
    return ErrorReply(409, "the document under this key is still being settled", 1);
  }
  const Reply reply = Send(key, canonicalBody, doc);
  DocumentEvent event;
  event.key = key;
  event.kind = std::string(doc.rule->kind);
  event.httpStatus = reply.status;
  // A reply without registered counts as false, so "refused"; a null registered is "unknown".
  const json registered = reply.body.value("registered", json(false));
  event.outcome = registered.is_null() ? "unknown" : registered == true ? "printed" : "refused";
  if (!registered.is_null()) event.registered = registered.get<bool>();
  if (reply.body.contains("result") && reply.body["result"].is_number_integer())
    event.result = reply.body["result"].get<int32_t>();
  // A 500 also counts as a journal failure, which covers Send's early ErrorReply returns that
  // never set reply.journalFailed.
  event.journalFailed = reply.journalFailed || reply.status == 500;
  Tell(event);
  return reply;
}

Reply DocumentDesk::Send(const std::string& key, const std::string& canonicalBody,
                         const DocumentRequest& doc) {
  JournalEntry entry;
  entry.key = key;
  const rules::DocumentRule& rule = *doc.rule;
  entry.kind = std::string(rule.kind);
  entry.request = canonicalBody;
  entry.startedMs = wallMs_();
  entry.runTimeoutMs = doc.runTimeoutMs;
  bool journalFailed = false;

  Reply reply;
  std::optional<bool> registered;
  std::optional<int> tapeAfter;
  // The callback runs with the tape count read before sending, and its return decides whether
  // RunDocument goes on. The entry, holding the tape it was seen on, must be begun before anything
  // is sent.
  if (rule.judgedByTape) {
    const client::DocumentOutcome o =
        client::RunDocument(doc.run, doc.runTimeoutMs, witness_, [&](uint16_t before) {
          entry.tapeBefore = before;
          TapeSeen seen;
          std::optional<std::string> first;
          // An empty tape has no entry 1 to read (the memory holds what was there).
          if (firstEntry_ && before > 0 && journal_.NeedsFirstEntry(before)) first = firstEntry_();
          // SeeTape and Begin must both succeed; a failure of either makes the callback return
          // false.
          journalFailed = !journal_.SeeTape(before, first, wallMs_(), seen);
          entry.tape = seen.tape;
          journalFailed = journalFailed || !journal_.Begin(entry);
          return !journalFailed;
        });
    if (journalFailed) {
      return ErrorReply(500, "the journal could not be written (" + journal_.lastError() +
                                 "); the document was not sent");
    }
    std::optional<uint16_t> count;
    // After a registered, successful run the count is read anew. When the outcome is known but not
    // a success, the count the run saw is used. An unknown outcome keeps no count.
    if (o.registered == client::Registered::kYes && o.result == CR_OK) {
      uint16_t after = 0;
      if (witness_.readCount(&after) == CR_OK) count = after;
    } else if (o.registered != client::Registered::kUnknown && o.sent) {
      count = o.after;
    }
    reply = DocumentReply(rule, key, o, count);
    if (!o.sent) return reply;  // nothing was written down
    if (o.registered != client::Registered::kUnknown)
      registered = o.registered == client::Registered::kYes;
    if (count) {
      tapeAfter = *count;
      TapeSeen seen;
      journal_.SeeTape(*count, std::nullopt, wallMs_(), seen);
    }
  } else {
    // Without the tape, the entry is begun before the register is asked, and the reply's
    // registered field is taken as it stands.
    if (!journal_.Begin(entry)) {
      return ErrorReply(500, "the journal could not be written (" + journal_.lastError() +
                                 "); the document was not sent");
    }
    reply = PaperReply(rule, key, doc.run());
    // Non-const operator[] turns a missing registered into null, which leaves it unknown.
    if (!reply.body["registered"].is_null()) registered = reply.body["registered"].get<bool>();
  }
  // Not registered, and the register was silent: the key may be sent again.
  const bool written = KeptForReplay(reply)
                           ? journal_.Finish(key, reply.libraryResult, registered, tapeAfter,
                                             reply.status, reply.body.dump())
                           : journal_.Forget(key);
  // Else the entry stays in flight: the session is started anew, which
  // settles it from the tape before anything else is sent.
  reply.journalFailed = !written;
  return reply;
}

std::optional<uint16_t> DocumentDesk::QuietCount() {
  // The count once the register has been quiet for kQuietWindowMs, or none when it could not tell.
  return client::SettledCount(witness_, witness_.nowMs() + client::kQuietWindowMs);
}

bool DocumentDesk::Settle(const JournalEntry& e) {
  json body{{"document", e.kind}, {"key", e.key}, {"result", nullptr}, {"settledBy", "restart"}};
  // No count before means the crash came before the tape was read, so nothing can be judged. The
  // entry is closed with 502 and registered null.
  if (!e.tapeBefore) {
    body["registered"] = nullptr;
    body["message"] =
        "the service stopped while the register ran this document; whether it was carried out "
        "is unknown: look at the paper before repeating it";
    return journal_.Finish(e.key, std::nullopt, std::nullopt, std::nullopt, 502, body.dump(),
                           "restart");
  }
  body["tapeCountBefore"] = *e.tapeBefore;
  std::optional<uint16_t> count = QuietCount();
  if (!count) return false;
  if (*count == *e.tapeBefore) {
    // The register may still be printing what it was sent just before the
    // crash: wait out the document's run time, then look again.
    const int64_t until = e.startedMs + e.runTimeoutMs;
    const int64_t now = wallMs_();
    // For a document started at 1000 ms with a 5000 ms run time, and now at 3000 ms, the wait is
    // 3000 ms. Past the run time there is no wait.
    if (now < until) witness_.pauseMs(static_cast<uint32_t>(until - now));
    count = QuietCount();
    if (!count) return false;
  }
  body["tapeCountAfter"] = *count;
  // The answer never came: judged as a lost one.
  client::DocumentOutcome o;
  o.result = CR_ERR_NO_REPLY;
  o.before = static_cast<uint16_t>(*e.tapeBefore);
  o.after = *count;
  o.settled = true;
  // The same judgment as for a live run whose answer was lost, from the counts before and after.
  o.registered = client::Judge(o.before, *count);
  const rules::DocumentRule* rule = rules::FindDocument(e.kind);
  // A kind with no rule uses the stored kind as the title.
  body["verdict"] = client::VerdictSentence(rule != nullptr ? rule->title : e.kind, o);
  switch (o.registered) {
    case client::Registered::kNo:
      return journal_.Forget(e.key);  // never printed: the key is free
    case client::Registered::kYes:
      body["registered"] = true;
      body["message"] =
          "the service stopped before the register's answer; the control tape shows the "
          "document registered";
      return journal_.Finish(e.key, std::nullopt, true, *count, 200, body.dump(), "restart");
    case client::Registered::kUnknown:
      break;
  }
  body["registered"] = nullptr;
  body["message"] =
      "the service stopped before the register's answer and the control tape was closed since; "
      "whether it was registered is unknown: check the paper before repeating it";
  // Finished rather than forgotten, so the key replays this warning from now on instead of
  // reaching the register again.
  return journal_.Finish(e.key, std::nullopt, std::nullopt, *count, 502, body.dump(), "restart");
}

bool DocumentDesk::SettleInFlight() {
  for (const JournalEntry& e : journal_.InFlight()) {
    // Stops at the first entry that cannot be settled and leaves it and any later ones in flight.
    // Those settled before it were already told.
    if (!Settle(e)) return false;
    DocumentEvent event;
    event.key = e.key;
    event.kind = e.kind;
    event.settledAfterRestart = true;
    // Stays "not-printed" when the entry was forgotten and Find finds nothing. Otherwise the
    // outcome is "printed" only for registered true, else "unknown".
    event.outcome = "not-printed";
    if (const std::optional<JournalEntry> settled = journal_.Find(e.key)) {
      event.registered = settled->registered;
      event.httpStatus = settled->httpStatus;
      event.outcome = settled->registered.value_or(false) ? "printed" : "unknown";
    }
    Tell(event);
  }
  return true;
}

}  // namespace varnolo::service
