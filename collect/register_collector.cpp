#include "register_collector.h"

#include "continuity_audit.h"

namespace varnolo::collect {

using nlohmann::json;

namespace {

constexpr int kLockClass = 0x5641524E;  // the collector's advisory locks: one per register id
constexpr int kJournalPage = 500;
constexpr int kJournalPagesPerRound = 10;
constexpr int kTapePage = 50;  // the register reads each entry apart: about 2 s a page
constexpr int kTapePagesPerRound = 4;
constexpr long kJournalTimeoutMs = 10000;
constexpr long kTapeTimeoutMs = 60000;  // behind the documents queued for the register

bool IsInteger(const json& j, const char* name) {
  return j.contains(name) && j[name].is_number_integer();
}

bool IsText(const json& j, const char* name) {
  return j.contains(name) && j[name].is_string() && !j[name].get<std::string>().empty();
}

std::string Garbage(const std::string& url, const std::string& what) {
  return url + " answered a page that is not the service's: " + what;
}

std::optional<int64_t> Number(const PgValue& v) {
  if (!v) return std::nullopt;
  return std::stoll(*v);
}

// Documents rows from the journal's JSON, in one statement.
constexpr const char* kInsertDocuments = R"(
INSERT INTO varnolo.documents (register, seq, key, kind, registered, result, http_status, tape,
  tape_count_before, tape_count_after, request, response, settled_by, started, answered)
SELECT $1, (e->>'seq')::bigint, e->>'key', e->>'document', (e->>'registered')::boolean,
  (e->>'result')::integer, (e->>'httpStatus')::integer, NULLIF((e->>'tape')::bigint, 0),
  (e->>'tapeCountBefore')::integer, (e->>'tapeCountAfter')::integer, e->'request',
  e->'response', NULLIF(e->>'settledBy', ''), to_timestamp((e->>'startedMs')::bigint / 1000.0),
  to_timestamp((e->>'finishedMs')::bigint / 1000.0)
FROM jsonb_array_elements($2::jsonb) AS e)";

// Tape entries from the service's JSON; a time the register holds out of range
// is kept in the entry but not as a time of day.
constexpr const char* kInsertTapeEntries = R"(
INSERT INTO varnolo.tape_entries (register, tape, number, kind, kind_name, section, cashier,
  amount, time, entry)
SELECT $1, $2::bigint, (e->>'number')::integer, (e->>'kind')::integer, e->>'kindName',
  (e->>'section')::integer, (e->>'cashier')::integer, (e->>'amount')::numeric,
  CASE WHEN (e->>'hour')::integer BETWEEN 0 AND 23 AND (e->>'minute')::integer BETWEEN 0 AND 59
       THEN make_time((e->>'hour')::integer, (e->>'minute')::integer, 0) END,
  e
FROM jsonb_array_elements($3::jsonb) AS e)";

constexpr const char* kInsertFindings = R"(
INSERT INTO varnolo.findings (register, kind, subject, detail)
SELECT $1, f->>'kind', f->>'subject', f->>'detail' FROM jsonb_array_elements($2::jsonb) AS f
ON CONFLICT (register, kind, subject) DO NOTHING)";

}  // namespace

RegisterCollector::RegisterCollector(RegisterSource source, std::string token,
                                     std::string conninfo, std::string collectorName)
    : source_(std::move(source)),
      conninfo_(std::move(conninfo)),
      collectorName_(std::move(collectorName)),
      service_(source_, std::move(token)) {}

RoundResult RegisterCollector::Failed(RoundResult::Outcome outcome, const std::string& error) {
  RoundResult r;
  r.outcome = outcome;
  r.error = error;
  return r;  // a session that has gone is made anew, and the lock taken again, by Own()
}

bool RegisterCollector::Own(std::string& error) {
  error.clear();
  if (db_ && !db_->Alive()) {
    db_.reset();
    owned_ = false;
  }
  if (!db_) {
    db_ = PgConnection::Open(conninfo_, error);
    if (!db_) return error = "the database cannot be reached: " + error, false;
  }
  if (owned_) return true;
  PgResult id = db_->Exec("SELECT id FROM varnolo.registers WHERE name = $1", {source_.name});
  if (!id.ok || !id.Value()) {
    error = "the register's row cannot be read: " + (id.ok ? "it is not there" : id.error);
    return false;
  }
  id_ = std::stoll(*id.Value());
  PgResult lock = db_->Exec("SELECT pg_try_advisory_lock($1::integer, $2::integer)",
                            {std::to_string(kLockClass), std::to_string(id_)});
  if (!lock.ok) return error = lock.error, false;
  owned_ = lock.Value() == "t";
  return owned_;
}

bool RegisterCollector::ReadCursor(Cursor& c, std::string& error) {
  PgResult r = db_->Exec(
      "SELECT journal_after, tape, tape_next, audited_through FROM varnolo.registers WHERE id = $1",
      {std::to_string(id_)});
  if (!r.ok || r.rows.empty()) return error = r.ok ? "the register's row is gone" : r.error, false;
  c.journalAfter = *Number(r.rows[0][0]);
  c.tape = Number(r.rows[0][1]);
  c.tapeNext = *Number(r.rows[0][2]);
  c.auditedThrough = *Number(r.rows[0][3]);
  return true;
}

bool RegisterCollector::FetchJournal(int64_t after, JournalRead& read, std::string& error) {
  read.last = after;
  for (int page = 0; page < kJournalPagesPerRound; ++page) {
    const ServiceAnswer a = service_.Get("/v1/journal?after=" + std::to_string(read.last) +
                                             "&limit=" + std::to_string(kJournalPage),
                                         kJournalTimeoutMs);
    if (!a.ok) return error = a.error, false;
    if (!a.body.contains("entries") || !a.body["entries"].is_array())
      return error = Garbage(source_.url, "no list of journal entries"), false;
    const json& entries = a.body["entries"];
    for (const json& e : entries) {
      if (!e.is_object() || !IsInteger(e, "seq") || !IsText(e, "key") || !IsText(e, "document") ||
          !IsText(e, "state") || !IsInteger(e, "startedMs") || !IsInteger(e, "httpStatus"))
        return error = Garbage(source_.url, "a journal entry lacks its seq, key or kind"), false;
      if (e["seq"].get<int64_t>() <= read.last)
        return error = Garbage(source_.url, "the journal's entries are out of order"), false;
      // An entry still in flight may yet change or go: stop before it.
      if (e["state"] != "answered") return true;
      read.entries.push_back(e);
      read.last = e["seq"].get<int64_t>();
    }
    if (static_cast<int>(entries.size()) < kJournalPage) return true;
  }
  read.complete = false;
  return true;
}

bool RegisterCollector::FetchTape(const Cursor& c, TapeRead& read, std::string& error) {
  int64_t from = c.tapeNext;
  for (int page = 0; page < kTapePagesPerRound; ++page) {
    std::string query = "/v1/tape?from=" + std::to_string(from) +
                        "&to=" + std::to_string(std::min<int64_t>(from + kTapePage - 1, 65535));
    const std::optional<int64_t> asked = page == 0 ? c.tape : std::optional<int64_t>(read.tape);
    if (asked) query += "&tape=" + std::to_string(*asked);
    const ServiceAnswer a = service_.Get(query, kTapeTimeoutMs);
    if (!a.ok) return error = a.error, false;
    const json& b = a.body;
    if (!IsInteger(b, "tape") || !IsInteger(b, "tapeCount") || !b.contains("entries") ||
        !b["entries"].is_array())
      return error = Garbage(source_.url, "no tape, count or entries"), false;
    const int64_t tape = b["tape"].get<int64_t>();
    if (page == 0) {
      read.tape = tape;
      if (c.tape && tape != *c.tape) {
        // Closed since the last read: the answer starts the new tape at 1.
        read.closedTape = c.tape;
        if (b.contains("closedTape") && IsInteger(b["closedTape"], "lastCount"))
          read.closedCount = b["closedTape"]["lastCount"].get<int64_t>();
        from = 1;
      }
      read.through = from - 1;
    } else if (tape != read.tape) {
      return error = "the control tape was closed while it was being read; read again", false;
    }
    for (const json& e : b["entries"]) {
      if (!e.is_object() || !IsInteger(e, "number") || !IsInteger(e, "kind") ||
          e["number"].get<int64_t>() != read.through + 1)
        return error = Garbage(source_.url, "tape entries out of order or without a kind"),
               false;
      read.entries.push_back(e);
      ++read.through;
    }
    if (!IsInteger(b, "next")) return true;
    from = b["next"].get<int64_t>();
    if (from != read.through + 1)
      return error = Garbage(source_.url, "the tape's next entry is not the one after"), false;
  }
  read.complete = false;
  return true;
}

bool RegisterCollector::WriteDocuments(const JournalRead& read, std::string& error) {
  if (read.entries.empty()) return true;
  PgResult d = db_->Exec(kInsertDocuments, {source_.name, read.entries.dump()});
  if (!d.ok) return error = "the documents could not be written: " + d.error, false;
  return true;
}

bool RegisterCollector::WriteTape(const Cursor& c, const TapeRead& read, bool audit,
                                  RoundResult& result, std::string& error) {
  json findings = json::array();
  auto add = [&](const Finding& f) {
    findings.push_back({{"kind", f.kind}, {"subject", f.subject}, {"detail", f.detail}});
  };
  if (read.closedTape) add(TapeClosedFinding(*read.closedTape, read.closedCount, c.tapeNext));
  if (!read.entries.empty()) {
    PgResult t = db_->Exec(kInsertTapeEntries,
                           {source_.name, std::to_string(read.tape), read.entries.dump()});
    if (!t.ok) return error = "the tape entries could not be written: " + t.error, false;
  }
  int64_t judged = read.closedTape || !c.tape ? 0 : c.auditedThrough;
  if (audit) {
    PgResult docs = db_->Exec(
        "SELECT key, kind, registered, tape_count_before, tape_count_after "
        "FROM varnolo.documents WHERE register = $1 AND tape = $2 ORDER BY seq",
        {source_.name, std::to_string(read.tape)});
    if (!docs.ok) return error = docs.error, false;
    std::vector<AuditDocument> documents;
    for (const auto& row : docs.rows) {
      AuditDocument d{*row[0], *row[1], std::nullopt, Number(row[3]), Number(row[4])};
      if (row[2]) d.registered = *row[2] == "t";
      documents.push_back(std::move(d));
    }
    for (const Finding& f : Audit(documents, {read.tape, judged, read.through})) add(f);
    judged = read.through;
  }
  if (!findings.empty()) {
    PgResult f = db_->Exec(kInsertFindings, {source_.name, findings.dump()});
    if (!f.ok) return error = "the findings could not be written: " + f.error, false;
    result.findings = static_cast<size_t>(f.affected);
  }
  PgResult u = db_->Exec(
      "UPDATE varnolo.registers SET tape = $2, tape_next = $3, audited_through = $4 WHERE id = $1",
      {std::to_string(id_), std::to_string(read.tape), std::to_string(read.through + 1),
       std::to_string(judged)});
  if (!u.ok) return error = u.error, false;
  result.tapeEntries = read.entries.size();
  return true;
}

RoundResult RegisterCollector::JournalRound() {
  std::string error;
  if (!Own(error)) {
    return error.empty() ? Failed(RoundResult::Outcome::kHeldElsewhere, "")
                         : Failed(RoundResult::Outcome::kDatabaseFailed, error);
  }
  Cursor c;
  if (!ReadCursor(c, error)) return Failed(RoundResult::Outcome::kDatabaseFailed, error);
  JournalRead journal;
  if (!FetchJournal(c.journalAfter, journal, error))
    return Failed(RoundResult::Outcome::kServiceFailed, error);
  RoundResult result;
  result.caughtUp = journal.complete;
  if (journal.entries.empty()) return result;
  PgTransaction t(*db_);
  if (!t.ok()) return Failed(RoundResult::Outcome::kDatabaseFailed, t.error());
  // The cursor moves only from where this round read it.
  PgResult u = db_->Exec(
      "UPDATE varnolo.registers SET journal_after = $3, collector = $4, "
      "last_collected = clock_timestamp(), last_error = NULL WHERE id = $1 AND journal_after = $2",
      {std::to_string(id_), std::to_string(c.journalAfter), std::to_string(journal.last),
       collectorName_});
  if (!u.ok || u.affected != 1) {
    return Failed(RoundResult::Outcome::kDatabaseFailed,
                  u.ok ? "the journal cursor moved under this round" : u.error);
  }
  if (!WriteDocuments(journal, error)) return Failed(RoundResult::Outcome::kDatabaseFailed, error);
  PgResult done = t.Commit();
  if (!done.ok) return Failed(RoundResult::Outcome::kDatabaseFailed, done.error);
  result.documents = journal.entries.size();
  return result;
}

RoundResult RegisterCollector::TapeRound() {
  std::string error;
  if (!Own(error)) {
    return error.empty() ? Failed(RoundResult::Outcome::kHeldElsewhere, "")
                         : Failed(RoundResult::Outcome::kDatabaseFailed, error);
  }
  Cursor c;
  if (!ReadCursor(c, error)) return Failed(RoundResult::Outcome::kDatabaseFailed, error);
  // The tape first, then the journal: every document that put an entry on the
  // tape read was answered, and so written down, before the tape was read.
  TapeRead tape;
  JournalRead journal;
  if (!FetchTape(c, tape, error) || !FetchJournal(c.journalAfter, journal, error))
    return Failed(RoundResult::Outcome::kServiceFailed, error);
  RoundResult result;
  result.caughtUp = tape.complete && journal.complete;
  PgTransaction t(*db_);
  if (!t.ok()) return Failed(RoundResult::Outcome::kDatabaseFailed, t.error());
  PgResult u = db_->Exec(
      "UPDATE varnolo.registers SET journal_after = $4, collector = $5, "
      "last_collected = clock_timestamp(), last_error = NULL "
      "WHERE id = $1 AND journal_after = $2 AND tape_next = $3",
      {std::to_string(id_), std::to_string(c.journalAfter), std::to_string(c.tapeNext),
       std::to_string(journal.last), collectorName_});
  if (!u.ok || u.affected != 1) {
    return Failed(RoundResult::Outcome::kDatabaseFailed,
                  u.ok ? "the cursors moved under this round" : u.error);
  }
  if (!WriteDocuments(journal, error) || !WriteTape(c, tape, journal.complete, result, error))
    return Failed(RoundResult::Outcome::kDatabaseFailed, error);
  PgResult done = t.Commit();
  if (!done.ok) return Failed(RoundResult::Outcome::kDatabaseFailed, done.error);
  result.documents = journal.entries.size();
  return result;
}

void RegisterCollector::NoteFailure(const std::string& error) {
  if (!db_ || !db_->Alive() || id_ == 0) return;
  db_->Exec(
      "UPDATE varnolo.registers SET last_error = $2, last_error_at = clock_timestamp() "
      "WHERE id = $1",
      {std::to_string(id_), error});
}

}  // namespace varnolo::collect
