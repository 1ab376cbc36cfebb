/*
 * Copies one register's service journal and control tape into PostgreSQL, in rounds. Own opens or
 * reopens a database session and takes an advisory lock for the register's id, so that only one
 * collector works on a register at a time. ReadCursor then loads where the last round stopped.
 * FetchTape and FetchJournal read pages from the service before any transaction begins. A single
 * transaction then writes the documents, tape entries, findings and moved cursors. Each cursor
 * update is conditioned on the value read at the start of the round, so a cursor moved meanwhile
 * fails the round and nothing is committed. Round turns exceptions into a failed result, and
 * NoteFailure records the error on the register's row.
 */
#include "register_collector.h"

#include "continuity_audit.h"

namespace varnolo::collect {

using nlohmann::json;

namespace {

// Paired with the register id in the two-integer form of the advisory lock, which makes the lock
// one per register.
constexpr int kLockClass = 0x5641524E;  // the collector's advisory locks: one per register id
constexpr int kJournalPage = 100;
// At most 50 pages of 100 documents, 5000 in all, per round; anything beyond that leaves the round
// not caught up.
constexpr int kJournalPagesPerRound = 50;
constexpr int kTapePage = 50;  // the register reads each entry apart: about 2 s a page
// Four pages of 50 entries, 200 in all, per round: about 8 s by the figure above.
constexpr int kTapePagesPerRound = 4;
constexpr long kJournalTimeoutMs = 10000;
constexpr long kTapeTimeoutMs = 60000;  // behind the documents queued for the register

std::string Garbage(const std::string& url, const std::string& what) {
  return url + " answered a page that is not the service's: " + what;
}

// SQL NULL becomes none. Text that is not a number makes stoll throw, and Round catches the
// exception.
std::optional<int64_t> Number(const PgValue& v) {
  if (!v) return std::nullopt;
  return std::stoll(*v);
}

std::string Text(int64_t n) { return std::to_string(n); }

PgValue MaybeText(const std::optional<int64_t>& n) {
  return n ? PgValue(std::to_string(*n)) : PgValue();
}

// Documents rows from the journal's JSON (checked before), in one statement.
constexpr const char* kInsertDocuments = R"(
INSERT INTO varnolo.documents (register, journal, seq, key, kind, registered, result, http_status,
  tape, tape_count_before, tape_count_after, request, response, settled_by, started, answered)
SELECT $1, $2::bigint, (e->>'seq')::bigint, e->>'key', e->>'document',
  (e->>'registered')::boolean, (e->>'result')::integer, (e->>'httpStatus')::integer,
  NULLIF((e->>'tape')::bigint, 0), (e->>'tapeCountBefore')::integer,
  (e->>'tapeCountAfter')::integer, e->'request', e->'response', NULLIF(e->>'settledBy', ''),
  to_timestamp((e->>'startedMs')::bigint / 1000.0),
  to_timestamp((e->>'finishedMs')::bigint / 1000.0)
FROM jsonb_array_elements($3::jsonb) AS e)";

// Tape entries from the service's JSON; a time the register holds out of range
// is kept in the entry but not as a time of day.
constexpr const char* kInsertTapeEntries = R"(
INSERT INTO varnolo.tape_entries (register, tape, number, kind, kind_name, section, cashier,
  amount, time, entry)
SELECT $1, $2::bigint, (e->>'number')::integer, (e->>'kind')::integer, e->>'kindName',
  (e->>'section')::integer, (e->>'cashier')::integer, round((e->>'amount')::numeric, 2),
  CASE WHEN (e->>'hour')::integer BETWEEN 0 AND 23 AND (e->>'minute')::integer BETWEEN 0 AND 59
       THEN make_time((e->>'hour')::integer, (e->>'minute')::integer, 0) END,
  e
FROM jsonb_array_elements($3::jsonb) AS e)";

// ON CONFLICT on (register, kind, subject) makes writing a known finding a no-op, so re-audits and
// repeated notices are not doubled, and the affected count covers only new findings.
constexpr const char* kInsertFindings = R"(
INSERT INTO varnolo.findings (register, kind, subject, detail)
SELECT $1, f->>'kind', f->>'subject', f->>'detail' FROM jsonb_array_elements($2::jsonb) AS f
ON CONFLICT (register, kind, subject) DO NOTHING)";

}  // namespace

RegisterCollector::RegisterCollector(RegisterSource source, std::string token, std::string conninfo,
                                     std::string collectorName, const std::atomic<bool>* stop)
    : source_(std::move(source)),
      conninfo_(std::move(conninfo)),
      collectorName_(std::move(collectorName)),
      service_(source_, std::move(token), stop) {}

RoundResult RegisterCollector::Failed(RoundResult::Outcome outcome, const std::string& error) {
  RoundResult r;
  r.outcome = outcome;
  r.error = error;
  return r;  // a session that has gone is made anew, and the lock taken again, by Own()
}

bool RegisterCollector::Own(std::string& error) {
  error.clear();
  // A session that has gone takes its advisory lock with it, so ownership is dropped together with
  // the connection.
  if (db_ && !db_->Alive()) {
    db_.reset();
    owned_ = false;
  }
  if (!db_) {
    db_ = PgConnection::Open(conninfo_, "varnolo-collect " + collectorName_, error);
    if (!db_) return error = "the database cannot be reached: " + error, false;
  }
  // The lock lasts as long as the session, so later rounds skip the lookup.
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
  // The result arrives as the text "t" or "f". With "f", the call returns false with an empty
  // error, which UnguardedRound reports as held elsewhere.
  owned_ = lock.Value() == "t";
  return owned_;
}

bool RegisterCollector::ReadCursor(Cursor& c, std::string& error) {
  PgResult r = db_->Exec(
      "SELECT journal, journal_after, tape, tape_next, audited_through FROM varnolo.registers "
      "WHERE id = $1",
      {Text(id_)});
  if (!r.ok || r.rows.empty()) return error = r.ok ? "the register's row is gone" : r.error, false;
  // journal and tape may be NULL and are read as none; the other three columns are read as
  // numbers.
  c.journal = Number(r.rows[0][0]);
  c.journalAfter = *Number(r.rows[0][1]);
  c.tape = Number(r.rows[0][2]);
  c.tapeNext = *Number(r.rows[0][3]);
  c.auditedThrough = *Number(r.rows[0][4]);
  return true;
}

bool RegisterCollector::FetchJournal(const Cursor& c, JournalRead& read, std::string& error) {
  read.last = c.journalAfter;
  // read.last advances to the last seq of each page, so the next page asks for the entries after
  // it.
  for (int page = 0; page < kJournalPagesPerRound; ++page) {
    const ServiceAnswer a = service_.Get(
        "/v1/journal?after=" + Text(read.last) + "&limit=" + std::to_string(kJournalPage),
        kJournalTimeoutMs);
    if (!a.ok) return error = a.error, false;
    JournalPage p;
    if (!ReadJournalPage(a.body, read.last, p, error))
      return error = Garbage(source_.url + "/v1/journal", error), false;
    if (page == 0) {
      read.journal = p.journal;
      // Checked on the first page only, and only once per round. Because of --page, the first page
      // is read again from the highest seq already stored for the new journal (0 if none), and
      // that reading does not use up a page. A journal of 0 is never treated as a change.
      if (c.journal && p.journal != 0 && p.journal != *c.journal && !read.restarted) {
        // Another journal: its order starts again, so read it from its start
        // (or from where it was left, when it is one read before and back).
        PgResult held = db_->Exec(
            "SELECT coalesce(max(seq), 0) FROM varnolo.documents WHERE register = $1 AND "
            "journal = $2",
            {source_.name, Text(p.journal)});
        if (!held.ok) {
          databaseFailed_ = true;
          return error = held.error, false;
        }
        read.restarted = true;
        read.last = *Number(held.Value());
        --page;
        continue;
      }
    } else if (p.journal != read.journal) {
      // Every later page must name the journal of the first page.
      return error = "the service's journal was started anew while it was being read", false;
    }
    for (json& e : p.entries) {
      read.last = e["seq"].get<int64_t>();
      read.entries.push_back(std::move(e));
    }
    // A short page, or one that stopped at a document still in flight, ends the journal for now,
    // and complete is left as it was.
    if (p.stoppedInFlight || static_cast<int>(p.received) < kJournalPage) return true;
  }
  // All pages came back full, so more may remain.
  read.complete = false;
  return true;
}

// A service whose journal started again names the tape anew though the
// register kept it: at least the entries read before, and those of them on
// the page the same. None when the database could not be asked.
std::optional<bool> RegisterCollector::SameTapeRenamed(int64_t tape, const TapePage& page,
                                                       const Cursor& c) {
  // An empty page cannot show the same tape. Neither can a count below the entries already held:
  // with tapeNext 31, 30 are held, and a count of 25 rules the tape out.
  if (page.entries.empty() || page.count < c.tapeNext - 1) return false;
  for (const ClosedTape& closed : page.closed)
    if (closed.tape == tape && closed.lastCount) return false;  // the service saw it closed
  const int64_t lastOnPage = page.entries.back()["number"].get<int64_t>();
  PgResult r = db_->Exec(
      "SELECT number, entry FROM varnolo.tape_entries WHERE register = $1 AND tape = $2 "
      "AND number <= $3 ORDER BY number",
      {source_.name, Text(tape), Text(std::min(lastOnPage, c.tapeNext - 1))});
  if (!r.ok) return std::nullopt;
  if (r.rows.empty()) return false;
  for (const auto& row : r.rows) {
    const int64_t number = *Number(row[0]);
    const json stored = json::parse(row[1].value_or(""), nullptr, false);
    // Each stored entry must lie within the page, parse, and have the same EntryIdentity as the
    // page entry at index number - 1.
    if (number < 1 || number > static_cast<int64_t>(page.entries.size()) || stored.is_discarded() ||
        EntryIdentity(stored) != EntryIdentity(page.entries[static_cast<size_t>(number - 1)]))
      return false;
  }
  return true;
}

bool RegisterCollector::FetchTape(const Cursor& c, TapeRead& read, std::string& error) {
  int64_t from = c.tapeNext;
  int64_t held = 0;  // entries already held under the tape's old name
  for (int page = 0; page < kTapePagesPerRound; ++page) {
    // The first page asks for the tape the cursor names; later pages ask for the tape the first
    // page returned.
    const std::optional<int64_t> asked = page == 0 ? c.tape : std::optional<int64_t>(read.tape);
    std::string query = "/v1/tape?from=" + Text(from) +
                        "&to=" + Text(std::min<int64_t>(from + kTapePage - 1, 65535));
    if (asked) query += "&tape=" + Text(*asked);
    const ServiceAnswer a = service_.Get(query, kTapeTimeoutMs);
    if (!a.ok) return error = a.error, false;
    TapePage p;
    if (!ReadTapePage(a.body, asked, from, p, error))
      return error = Garbage(source_.url + "/v1/tape", error), false;
    if (page == 0) {
      read.tape = p.tape;
      read.through = from - 1;
      if (c.tape && p.tape != *c.tape) {
        const std::optional<bool> renamed = SameTapeRenamed(*c.tape, p, c);
        if (!renamed) {
          databaseFailed_ = true;
          return error = "the tape entries held cannot be read", false;
        }
        // Renamed: the entries below tapeNext are already stored and are skipped, and through
        // starts after them.
        if (*renamed) {
          read.renamedFrom = c.tape;
          held = c.tapeNext - 1;
          read.through = held;
        } else {
          // Otherwise the old tape is reported closed, with an unknown count when the service
          // named none, and the new tape's count starts from 0.
          read.closed = p.closed;
          if (read.closed.empty()) read.closed.push_back({*c.tape, std::nullopt});
          read.through = 0;
        }
      }
    } else if (p.tape != read.tape) {
      // Closed while it was read: keep what was read, the next round goes on.
      read.complete = false;
      return true;
    }
    for (json& e : p.entries) {
      const int64_t number = e["number"].get<int64_t>();
      // Entries already stored under the old name are not inserted again.
      if (number <= held) continue;
      read.through = number;
      read.entries.push_back(std::move(e));
    }
    if (!p.next) return true;
    // Follows the service's next, but never goes back over entries already taken: next 40 with
    // through 45 gives 46.
    from = std::max(*p.next, read.through + 1);
  }
  read.complete = false;
  return true;
}

bool RegisterCollector::WriteJournal(const Cursor& c, const JournalRead& read, std::string& error) {
  // The cursor moves only from where this round read it.
  PgResult u = db_->Exec(
      "UPDATE varnolo.registers SET journal = $4, journal_after = $5, collector = $6, "
      "last_collected = clock_timestamp(), last_error = NULL "
      "WHERE id = $1 AND journal_after = $2 AND journal IS NOT DISTINCT FROM $3::bigint",
      {Text(id_), Text(c.journalAfter), MaybeText(c.journal),
       read.journal != 0 ? PgValue(Text(read.journal)) : MaybeText(c.journal), Text(read.last),
       collectorName_});
  // The WHERE repeats the cursor read at the start of the round. If another session moved it, no
  // row is affected, the round fails and the transaction rolls back. When the service named
  // journal 0, the old journal is kept.
  if (!u.ok || u.affected != 1)
    return error = u.ok ? "the journal cursor moved under this round" : u.error, false;
  if (read.restarted) {
    // The subject names only the new journal, so the same restart seen in later rounds adds no
    // second finding.
    const Finding f{"journal-restarted", "journal " + Text(read.journal),
                    "the service at " + source_.url + " answers from a journal started anew (" +
                        Text(read.journal) + ", where it had " + Text(*c.journal) +
                        "): its documents are read from its start, and those of the old "
                        "journal are kept"};
    PgResult w = db_->Exec(
        kInsertFindings,
        {source_.name,
         json::array({{{"kind", f.kind}, {"subject", f.subject}, {"detail", f.detail}}}).dump()});
    if (!w.ok) return error = "the findings could not be written: " + w.error, false;
  }
  if (read.entries.empty()) return true;
  PgResult d = db_->Exec(kInsertDocuments, {source_.name, Text(read.journal), read.entries.dump()});
  if (!d.ok) return error = "the documents could not be written: " + d.error, false;
  return true;
}

bool RegisterCollector::WriteTape(const Cursor& c, const TapeRead& read, bool audit,
                                  RoundResult& result, std::string& error) {
  json findings = json::array();
  auto add = [&](const Finding& f) {
    findings.push_back({{"kind", f.kind}, {"subject", f.subject}, {"detail", f.detail}});
  };
  for (const ClosedTape& closed : read.closed) {
    // Of the tape read before, the entries from the cursor on were not read;
    // of any tape named after it, none were.
    add(TapeClosedFinding(closed.tape, closed.lastCount, closed.tape == c.tape ? c.tapeNext : 1));
  }
  if (read.renamedFrom) {
    const std::vector<PgValue> names{source_.name, Text(*read.renamedFrom), Text(read.tape)};
    // Entries and documents are moved to the new name, so their rows and the audit below agree.
    for (const char* table : {"tape_entries", "documents"}) {
      PgResult r = db_->Exec(std::string("UPDATE varnolo.") + table +
                                 " SET tape = $3 WHERE register = $1 AND tape = $2",
                             names);
      if (!r.ok) return error = "the tape could not be renamed: " + r.error, false;
    }
    // The findings about it name it as the rows now do.
    PgResult r = db_->Exec(
        "UPDATE varnolo.findings SET subject = replace(subject, 'tape ' || $2, 'tape ' || $3), "
        "detail = replace(detail, 'tape ' || $2, 'tape ' || $3) "
        "WHERE register = $1 AND subject LIKE '%tape ' || $2",
        names);
    if (!r.ok) return error = "the tape's findings could not be renamed: " + r.error, false;
  }
  if (!read.entries.empty()) {
    PgResult t =
        db_->Exec(kInsertTapeEntries, {source_.name, Text(read.tape), read.entries.dump()});
    if (!t.ok) return error = "the tape entries could not be written: " + t.error, false;
  }
  // After a closed tape, or with no tape before, nothing of the tape read has been audited;
  // otherwise judging resumes after audited_through.
  int64_t judged = !read.closed.empty() || !c.tape ? 0 : c.auditedThrough;
  if (audit) {
    PgResult docs = db_->Exec(
        "SELECT key, kind, registered, tape_count_before, tape_count_after "
        "FROM varnolo.documents WHERE register = $1 AND tape = $2 ORDER BY journal, seq",
        {source_.name, Text(read.tape)});
    if (!docs.ok) return error = docs.error, false;
    std::vector<AuditDocument> documents;
    for (const auto& row : docs.rows) {
      // A NULL registered stays none, meaning the outcome is unknown; "t" becomes true and
      // anything else false.
      AuditDocument d{*row[0], *row[1], std::nullopt, Number(row[3]), Number(row[4])};
      if (row[2]) d.registered = *row[2] == "t";
      documents.push_back(std::move(d));
    }
    for (const Finding& f : Audit(documents, {read.tape, judged, read.through})) add(f);
    // Moved only when the audit runs. Otherwise audited_through keeps its value, and the next
    // complete round judges the whole unexplained run at once.
    judged = read.through;
  }
  if (!findings.empty()) {
    PgResult f = db_->Exec(kInsertFindings, {source_.name, findings.dump()});
    if (!f.ok) return error = "the findings could not be written: " + f.error, false;
    // Counts only findings that were newly inserted.
    result.findings = static_cast<size_t>(f.affected);
  }
  PgResult u = db_->Exec(
      "UPDATE varnolo.registers SET tape = $2, tape_next = $3, audited_through = $4 WHERE id = $1",
      {Text(id_), Text(read.tape), Text(read.through + 1), Text(judged)});
  if (!u.ok) return error = u.error, false;
  result.tapeEntries = read.entries.size();
  return true;
}

RoundResult RegisterCollector::JournalRound() { return Round(false); }

RoundResult RegisterCollector::TapeRound() { return Round(true); }

RoundResult RegisterCollector::Round(bool withTape) {
  try {
    return UnguardedRound(withTape);
  } catch (const std::exception& e) {
    // Nothing of the round was committed: its transaction rolled back on the way out.
    return Failed(RoundResult::Outcome::kServiceFailed,
                  std::string("the round stopped on what it could not handle: ") + e.what());
  }
}

RoundResult RegisterCollector::UnguardedRound(bool withTape) {
  using Outcome = RoundResult::Outcome;
  std::string error;
  // An empty error from Own means another session holds the register's lock.
  if (!Own(error))
    return error.empty() ? Failed(Outcome::kHeldElsewhere, "")
                         : Failed(Outcome::kDatabaseFailed, error);
  Cursor c;
  if (!ReadCursor(c, error)) return Failed(Outcome::kDatabaseFailed, error);
  // The tape first, then the journal: every document that put an entry on the
  // tape read was answered, and so written down, before the tape was read.
  TapeRead tape;
  JournalRead journal;
  // Reset so that a fetch failure caused by the database, rather than by the service, can be told
  // apart.
  databaseFailed_ = false;
  if ((withTape && !FetchTape(c, tape, error)) || !FetchJournal(c, journal, error))
    return Failed(databaseFailed_ ? Outcome::kDatabaseFailed : Outcome::kServiceFailed, error);
  RoundResult result;
  result.caughtUp = tape.complete && journal.complete;
  // A journal-only round with nothing new writes nothing, not even last_collected.
  if (!withTape && journal.entries.empty() && !journal.restarted) return result;
  // Every early return below destroys t before Commit, which rolls the round back.
  PgTransaction t(*db_);
  if (!t.ok()) return Failed(Outcome::kDatabaseFailed, t.error());
  if (!WriteJournal(c, journal, error)) return Failed(Outcome::kDatabaseFailed, error);
  if (withTape) {
    // Checked inside the transaction, after the journal update, in the same way as the journal
    // cursor.
    PgResult held = db_->Exec(
        "SELECT 1 FROM varnolo.registers WHERE id = $1 AND tape_next = $2 AND "
        "tape IS NOT DISTINCT FROM $3::bigint",
        {Text(id_), Text(c.tapeNext), MaybeText(c.tape)});
    if (!held.ok || held.rows.empty())
      return Failed(Outcome::kDatabaseFailed,
                    held.ok ? "the tape cursor moved under this round" : held.error);
    // The audit judges the tape only once both were read to their end: a run
    // of entries no document explains is then told whole, not cut where a
    // round's reading stopped.
    if (!WriteTape(c, tape, journal.complete && tape.complete, result, error))
      return Failed(Outcome::kDatabaseFailed, error);
  }
  PgResult done = t.Commit();
  if (!done.ok) return Failed(Outcome::kDatabaseFailed, done.error);
  // Counted only after a successful commit; a failed round reports no documents.
  result.documents = journal.entries.size();
  return result;
}

// Runs outside any transaction, so the error stays recorded after a rollback. It is skipped
// without a live session or before the register's id was read, and its result is not checked.
void RegisterCollector::NoteFailure(const std::string& error) {
  if (!db_ || !db_->Alive() || id_ == 0) return;
  db_->Exec(
      "UPDATE varnolo.registers SET last_error = $2, last_error_at = clock_timestamp() "
      "WHERE id = $1",
      {Text(id_), error});
}

}  // namespace varnolo::collect
