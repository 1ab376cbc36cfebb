/*
 * Keeps the service's journal in one SQLite file. It has a documents table whose rows Begin writes
 * as in flight and Finish completes, a tapes table holding each control tape seen with its last
 * count and first entry, and a meta row naming the journal. Open must run first: it sets WAL and
 * full sync, creates or updates the schema and reads the name. Each public method after it takes
 * the one mutex and prepares its statement afresh through Statement, and rows are read back
 * through EntryOf in kColumns' order. SeeTape is the only writer of tapes, and on the first tape
 * ever seen it hands older unnamed documents to that tape through AdoptUnnamed.
 */
#include "journal.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>

namespace varnolo::service {
namespace {

// Every statement is IF NOT EXISTS or OR IGNORE, so the script runs on each open. The meta row is
// written once, when the journal is made, so the journal's name is kept across later opens; the
// expression turns SQLite's julianday into ms since 1970.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS documents (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  key TEXT NOT NULL UNIQUE,
  kind TEXT NOT NULL,
  request TEXT NOT NULL,
  in_flight INTEGER NOT NULL,
  tape_before INTEGER,
  tape_after INTEGER,
  result INTEGER,
  registered INTEGER,
  http_status INTEGER NOT NULL DEFAULT 0,
  response TEXT NOT NULL DEFAULT '',
  started_ms INTEGER NOT NULL,
  run_timeout_ms INTEGER NOT NULL,
  settled_by TEXT NOT NULL DEFAULT '',
  finished_ms INTEGER
);
CREATE INDEX IF NOT EXISTS documents_in_flight ON documents(in_flight);
CREATE TABLE IF NOT EXISTS meta (name TEXT PRIMARY KEY, value INTEGER NOT NULL);
INSERT OR IGNORE INTO meta VALUES ('journal', CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER));
CREATE TABLE IF NOT EXISTS tapes (
  tape INTEGER PRIMARY KEY,
  first_entry TEXT,
  last_count INTEGER NOT NULL
);
)";

// Journals written before tapes were told apart lack the column.
constexpr const char* kTapeColumn =
    "ALTER TABLE documents ADD COLUMN tape INTEGER NOT NULL DEFAULT 0";

// Names tape explicitly rather than using *, so EntryOf's column numbers hold even though the
// ALTER puts tape after finished_ms in older files.
constexpr const char* kColumns =
    "seq, key, kind, request, in_flight, tape_before, tape_after, result, registered, "
    "http_status, response, started_ms, run_timeout_ms, settled_by, tape, finished_ms";

// A prepared statement that finalizes itself.
class Statement {
 public:
  // A failed prepare leaves stmt_ null, which ok() reports; sqlite3_finalize on null does nothing,
  // so the destructor needs no check.
  Statement(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  void Text(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the bound value does not depend on v living
    // until the step.
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  void Int(int i, int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  template <typename T>
  void Maybe(int i, const std::optional<T>& v) {
    if (v) {
      // A bool binds as 0 or 1 and an int widens, so one template serves result, registered and
      // the tape counts.
      sqlite3_bind_int64(stmt_, i, static_cast<int64_t>(*v));
    } else {
      sqlite3_bind_null(stmt_, i);
    }
  }
  bool Done() { return sqlite3_step(stmt_) == SQLITE_DONE; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Uses the byte count rather than stopping at the first NUL, and turns a NULL column into an empty
// string.
std::string TextColumn(sqlite3_stmt* s, int i) {
  const unsigned char* t = sqlite3_column_text(s, i);
  return t == nullptr ? std::string()
                      : std::string(reinterpret_cast<const char*>(t),
                                    static_cast<size_t>(sqlite3_column_bytes(s, i)));
}

std::optional<int64_t> MaybeColumn(sqlite3_stmt* s, int i) {
  if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_int64(s, i);
}

// Each index must match the position of the field in kColumns.
JournalEntry EntryOf(sqlite3_stmt* s) {
  JournalEntry e;
  e.seq = sqlite3_column_int64(s, 0);
  e.key = TextColumn(s, 1);
  e.kind = TextColumn(s, 2);
  e.request = TextColumn(s, 3);
  e.inFlight = sqlite3_column_int(s, 4) != 0;
  if (auto v = MaybeColumn(s, 5)) e.tapeBefore = static_cast<int>(*v);
  if (auto v = MaybeColumn(s, 6)) e.tapeAfter = static_cast<int>(*v);
  if (auto v = MaybeColumn(s, 7)) e.result = static_cast<int32_t>(*v);
  if (auto v = MaybeColumn(s, 8)) e.registered = *v != 0;
  e.httpStatus = sqlite3_column_int(s, 9);
  e.response = TextColumn(s, 10);
  e.startedMs = sqlite3_column_int64(s, 11);
  e.runTimeoutMs = static_cast<uint32_t>(sqlite3_column_int64(s, 12));
  e.settledBy = TextColumn(s, 13);
  e.tape = sqlite3_column_int64(s, 14);
  e.finishedMs = MaybeColumn(s, 15);
  return e;
}

}  // namespace

int64_t WallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::unique_ptr<Journal> Journal::Open(const std::string& path, std::string& error) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    // When the open fails for lack of memory db is null; sqlite3_close on null does nothing.
    error = "cannot open the journal " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return nullptr;
  }
  std::unique_ptr<Journal> journal(new Journal(db));
  // Waits up to 5000 ms for a lock held by another connection rather than failing at once.
  sqlite3_busy_timeout(db, 5000);
  // WAL, and every commit synced to the disk before it returns.
  if (!journal->Exec("PRAGMA journal_mode=WAL") || !journal->Exec("PRAGMA synchronous=FULL") ||
      !journal->Exec(kSchema)) {
    // Returning here destroys journal, whose destructor closes db.
    error = "cannot prepare the journal " + path + ": " + journal->lastError();
    return nullptr;
  }
  // Older journals get the tape column, with its default 0, on their first open here.
  if (!journal->HasColumn("documents", "tape") && !journal->Exec(kTapeColumn)) {
    error = "cannot bring the journal " + path + " up to date: " + journal->lastError();
    return nullptr;
  }
  if (!journal->ReadId()) {
    error = "cannot read the journal's name from " + path + ": " + journal->lastError();
    return nullptr;
  }
  // Asks which mode is actually in effect, because setting WAL can succeed while leaving a
  // database in another mode.
  Statement mode(db, "PRAGMA journal_mode");
  if (!mode.ok() || sqlite3_step(mode.get()) != SQLITE_ROW || TextColumn(mode.get(), 0) != "wal") {
    error = "the journal " + path + " cannot be kept in WAL mode";
    return nullptr;
  }
  return journal;
}

Journal::~Journal() { sqlite3_close(db_); }

// Takes no lock: it and HasColumn and ReadId are used only while Open builds the journal, before
// any other thread has it.
bool Journal::Exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  lastError_ = message ? message : "unknown error";
  sqlite3_free(message);
  return false;
}

bool Journal::HasColumn(const char* table, const char* column) {
  Statement s(db_, std::string("SELECT 1 FROM pragma_table_info('") + table + "') WHERE name = ?1");
  if (!s.ok()) return false;
  s.Text(1, column);
  return sqlite3_step(s.get()) == SQLITE_ROW;
}

bool Journal::ReadId() {
  Statement s(db_, "SELECT value FROM meta WHERE name = 'journal'");
  // The comma expression stores the error and yields false.
  if (!s.ok() || sqlite3_step(s.get()) != SQLITE_ROW)
    return lastError_ = sqlite3_errmsg(db_), false;
  id_ = sqlite3_column_int64(s.get(), 0);
  return true;
}

std::string Journal::lastError() const {
  // Begin, Finish and the others set lastError_ under the mutex from any thread, so reading it
  // takes the lock too.
  std::lock_guard<std::mutex> lock(mutex_);
  return lastError_;
}

// None both when the key is absent and when the statement cannot be prepared.
std::optional<JournalEntry> Journal::Find(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement s(db_, std::string("SELECT ") + kColumns + " FROM documents WHERE key = ?1");
  if (!s.ok()) return std::nullopt;
  s.Text(1, key);
  if (sqlite3_step(s.get()) != SQLITE_ROW) return std::nullopt;
  return EntryOf(s.get());
}

// The key column is UNIQUE, so a second Begin with a key already written fails and returns false
// with SQLite's message. Result, tape_after and the other outcome columns stay NULL until Finish.
bool Journal::Begin(const JournalEntry& e) {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement s(db_,
              "INSERT INTO documents (key, kind, request, in_flight, tape_before, started_ms, "
              "run_timeout_ms, tape) VALUES (?1, ?2, ?3, 1, ?4, ?5, ?6, ?7)");
  if (!s.ok()) return lastError_ = sqlite3_errmsg(db_), false;
  s.Text(1, e.key);
  s.Text(2, e.kind);
  s.Text(3, e.request);
  s.Maybe(4, e.tapeBefore);
  s.Int(5, e.startedMs);
  s.Int(6, e.runTimeoutMs);
  s.Int(7, e.tape);
  if (!s.Done()) return lastError_ = sqlite3_errmsg(db_), false;
  return true;
}

bool Journal::Finish(const std::string& key, std::optional<int32_t> result,
                     std::optional<bool> registered, std::optional<int> tapeAfter, int httpStatus,
                     const std::string& response, const std::string& settledBy) {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement s(db_,
              "UPDATE documents SET in_flight = 0, result = ?2, registered = ?3, tape_after = ?4, "
              "http_status = ?5, response = ?6, settled_by = ?7, "
              "finished_ms = CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER) "
              "WHERE key = ?1");
  if (!s.ok()) return lastError_ = sqlite3_errmsg(db_), false;
  s.Text(1, key);
  s.Maybe(2, result);
  s.Maybe(3, registered);
  s.Maybe(4, tapeAfter);
  s.Int(5, httpStatus);
  s.Text(6, response);
  s.Text(7, settledBy);
  if (!s.Done()) return lastError_ = sqlite3_errmsg(db_), false;
  // False also when no row has the key: the UPDATE succeeds but changes nothing.
  return sqlite3_changes(db_) == 1;
}

// Deleting a key that is not there still returns true.
bool Journal::Forget(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement s(db_, "DELETE FROM documents WHERE key = ?1");
  if (!s.ok()) return lastError_ = sqlite3_errmsg(db_), false;
  s.Text(1, key);
  if (!s.Done()) return lastError_ = sqlite3_errmsg(db_), false;
  return true;
}

// Every where clause must use ?1, since the argument is always bound; InFlight and Last bind a ?1
// = ?1 that matches every row.
std::vector<JournalEntry> Journal::Select(const std::string& where, const std::string& order,
                                          int64_t arg, size_t limit) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<JournalEntry> entries;
  Statement s(db_, std::string("SELECT ") + kColumns + " FROM documents WHERE " + where +
                       " ORDER BY seq " + order + " LIMIT ?2");
  if (!s.ok()) return entries;
  s.Int(1, arg);
  s.Int(2, static_cast<int64_t>(limit));
  while (sqlite3_step(s.get()) == SQLITE_ROW) entries.push_back(EntryOf(s.get()));
  return entries;
}

std::vector<JournalEntry> Journal::InFlight() {
  // The limit of 1000000 only caps the read; journal order means oldest in flight first.
  return Select("in_flight = 1 AND ?1 = ?1", "ASC", 0, 1000000);
}

std::vector<JournalEntry> Journal::Last(size_t limit) {
  return Select("?1 = ?1", "DESC", 0, limit);
}

std::vector<JournalEntry> Journal::Since(int64_t afterSeq, size_t limit) {
  return Select("seq > ?1", "ASC", afterSeq, limit);
}

bool Journal::SeeTape(int64_t count, const std::optional<std::string>& givenFirst, int64_t nowMs,
                      TapeSeen& seen) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Reset so a failure part way leaves no stale closedTape from an earlier look.
  seen = TapeSeen{};
  // A first entry given with a count of 0 is dropped: an empty tape has none.
  const std::optional<std::string> firstEntry = count > 0 ? givenFirst : std::nullopt;
  std::optional<std::string> knownFirst;
  bool known = false;
  {
    Statement s(db_, "SELECT tape, last_count, first_entry FROM tapes ORDER BY tape DESC LIMIT 1");
    if (!s.ok()) return lastError_ = sqlite3_errmsg(db_), false;
    if (sqlite3_step(s.get()) == SQLITE_ROW) {
      known = true;
      seen.tape = sqlite3_column_int64(s.get(), 0);
      seen.lastCount = sqlite3_column_int64(s.get(), 1);
      if (sqlite3_column_type(s.get(), 2) != SQLITE_NULL) knownFirst = TextColumn(s.get(), 2);
    }
  }
  // A new tape either has fewer entries than last seen, or a first entry that differs when both
  // are known. For example, last count 40 and a new count of 3 closes the old tape.
  const bool closed =
      known && (count < seen.lastCount || (firstEntry && knownFirst && *firstEntry != *knownFirst));
  if (!known || closed) {
    if (closed) {
      seen.closedTape = seen.tape;
      seen.closedCount = seen.lastCount;
    }
    // A clock set back must not reuse an older tape's name.
    seen.tape = std::max(nowMs, seen.tape + 1);
    seen.lastCount = count;
    Statement s(db_, "INSERT INTO tapes (tape, first_entry, last_count) VALUES (?1, ?2, ?3)");
    if (!s.ok()) return lastError_ = sqlite3_errmsg(db_), false;
    s.Int(1, seen.tape);
    // Binds NULL first, so the column stays NULL when no first entry was read, and the text
    // replaces it when one was.
    s.Maybe(2, std::optional<int>());
    if (firstEntry) s.Text(2, *firstEntry);
    s.Int(3, count);
    if (!s.Done()) return lastError_ = sqlite3_errmsg(db_), false;
    // Only the very first tape adopts unnamed documents; a later tape never does.
    if (known) return true;
    // AdoptUnnamed runs under this method's lock and takes none itself.
    return AdoptUnnamed(seen.tape, count) || (lastError_ = sqlite3_errmsg(db_), false);
  }
  // Nothing to write: the same count, and the first entry is either already noted or was not read.
  if (count == seen.lastCount && (knownFirst || !firstEntry)) return true;
  seen.lastCount = count;
  Statement s(db_,
              "UPDATE tapes SET last_count = ?2, first_entry = COALESCE(first_entry, ?3) "
              "WHERE tape = ?1");
  if (!s.ok()) return lastError_ = sqlite3_errmsg(db_), false;
  s.Int(1, seen.tape);
  s.Int(2, count);
  s.Maybe(3, std::optional<int>());
  if (firstEntry) s.Text(3, *firstEntry);
  return s.Done() || (lastError_ = sqlite3_errmsg(db_), false);
}

// Documents written down before tapes were named belong to the first tape
// named as far back as their counts run on it: from the newest back, while
// each ends at or before where the next began (a count that drops going
// forward was a close, and what is older was on a tape gone since).
bool Journal::AdoptUnnamed(int64_t tape, int64_t count) {
  // Newest first, and only finished rows, because the walk needs their tape_after.
  Statement s(db_,
              "SELECT seq, tape_before, tape_after FROM documents WHERE tape = 0 AND in_flight = 0 "
              "ORDER BY seq DESC");
  if (!s.ok()) return false;
  int64_t bound = count;
  std::optional<int64_t> oldest;
  while (sqlite3_step(s.get()) == SQLITE_ROW) {
    const std::optional<int64_t> before = MaybeColumn(s.get(), 1);
    if (!before) {
      // Continue without moving bound, so a later break still leaves this row adopted with the
      // newer ones.
      oldest = sqlite3_column_int64(s.get(), 0);  // leaves no entry: goes with its neighbours
      continue;
    }
    const int64_t end = MaybeColumn(s.get(), 2).value_or(*before);
    // Stops at a row that ran past where the newer one began or whose count fell within it. With
    // count 10: rows newest first (8→10), (5→8), (12→13) give bounds 8, then 5, then a break at 13
    // > 5, so the adoption stops at the (5→8) row.
    if (end > bound || *before > end) break;
    oldest = sqlite3_column_int64(s.get(), 0);
    bound = *before;
  }
  // Ends the read, which a break leaves open, before the same connection updates the table.
  sqlite3_reset(s.get());
  if (!oldest) return true;
  // Takes every unnamed row from the oldest one kept on, in flight or not.
  Statement adopt(db_, "UPDATE documents SET tape = ?1 WHERE tape = 0 AND seq >= ?2");
  if (!adopt.ok()) return false;
  adopt.Int(1, tape);
  adopt.Int(2, *oldest);
  return adopt.Done();
}

std::optional<int64_t> Journal::TapeCount(int64_t tape) {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement s(db_, "SELECT last_count FROM tapes WHERE tape = ?1");
  if (!s.ok()) return std::nullopt;
  s.Int(1, tape);
  if (sqlite3_step(s.get()) != SQLITE_ROW) return std::nullopt;
  return sqlite3_column_int64(s.get(), 0);
}

// With no tape noted yet, any entries at all call for the first entry to be read. For example,
// with last 7 and a first entry noted, a count of 7 needs no read and a count of 9 does.
bool Journal::NeedsFirstEntry(int64_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement s(db_, "SELECT last_count, first_entry IS NULL FROM tapes ORDER BY tape DESC LIMIT 1");
  if (!s.ok() || sqlite3_step(s.get()) != SQLITE_ROW) return count > 0;
  const int64_t last = sqlite3_column_int64(s.get(), 0);
  const bool unnoted = sqlite3_column_int(s.get(), 1) != 0;
  return count != last || (count > 0 && unnoted);
}

std::vector<std::pair<int64_t, int64_t>> Journal::TapesBetween(int64_t tape, int64_t current) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::pair<int64_t, int64_t>> out;
  // Both ends are excluded, and the tapes come in name order, which is the order they were first
  // seen.
  Statement s(db_,
              "SELECT tape, last_count FROM tapes WHERE tape > ?1 AND tape < ?2 ORDER BY tape");
  if (!s.ok()) return out;
  s.Int(1, tape);
  s.Int(2, current);
  while (sqlite3_step(s.get()) == SQLITE_ROW)
    out.emplace_back(sqlite3_column_int64(s.get(), 0), sqlite3_column_int64(s.get(), 1));
  return out;
}

}  // namespace varnolo::service
