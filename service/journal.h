// The service's durable memory of documents, keyed by the client's
// idempotency key. A document is written down with the tape count before it
// goes to the register, and its outcome after; both writes are synced before
// they count, so a crash at any point leaves either nothing or an entry "in
// flight" that the next start settles from the tape.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace varnolo::service {

struct JournalEntry {
  int64_t seq = 0;  // journal order: the order documents were sent in
  std::string key;
  std::string kind;     // "receipt", "cash-in", "report-x", ...
  std::string request;  // the request body, canonical JSON
  bool inFlight = true;
  std::optional<int> tapeBefore;  // none for documents that leave no tape entry
  std::optional<int> tapeAfter;
  std::optional<int32_t> result;   // none when the service died before the answer
  std::optional<bool> registered;  // none: unknown
  int httpStatus = 0;
  std::string response;   // the answer given, replayed for a repeated key
  int64_t startedMs = 0;  // wall clock, ms since 1970
  uint32_t runTimeoutMs = 0;
  std::string settledBy;  // "" or "restart" when a crash left it in flight
  int64_t tape = 0;       // the control tape the counts belong to (see TapeSeen)
  std::optional<int64_t> finishedMs;
};

// What the service knows of the register's control tape. The register numbers
// its entries from 1 and starts again when the tape is closed, so an entry is
// named by the tape and its number. A tape is named by the wall-clock time
// (ms since 1970) the service first saw it: unique for a register even when a
// journal is started anew.
struct TapeSeen {
  int64_t tape = 0;
  int64_t lastCount = 0;  // the most entries the service has seen on it
  // Set when this look found a new tape: the one before and its last count.
  std::optional<int64_t> closedTape;
  int64_t closedCount = 0;
};

// The wall clock the journal's times are in: ms since 1970.
int64_t WallClockMs();

class Journal {
 public:
  // Opens or creates the journal (SQLite in WAL mode, every commit synced).
  static std::unique_ptr<Journal> Open(const std::string& path, std::string& error);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  std::optional<JournalEntry> Find(const std::string& key);
  // Writes the document down as in flight; false when it could not be made
  // durable (then it must not be sent).
  bool Begin(const JournalEntry& entry);
  // Records the outcome and the answer given.
  bool Finish(const std::string& key, std::optional<int32_t> result, std::optional<bool> registered,
              std::optional<int> tapeAfter, int httpStatus, const std::string& response,
              const std::string& settledBy = "");
  // Lets a key go again: the document never reached the register.
  bool Forget(const std::string& key);
  std::vector<JournalEntry> InFlight();
  // The newest `limit` entries, newest first.
  std::vector<JournalEntry> Last(size_t limit);
  // Entries in journal order from `afterSeq` on.
  std::vector<JournalEntry> Since(int64_t afterSeq, size_t limit);

  // Notes a look at the tape: its count and, when read, its first entry. A
  // count below the last one seen, or a first entry unlike the one seen, is a
  // new tape (the old one was closed). A first entry given with a count of 0
  // is not one. False when it could not be written.
  bool SeeTape(int64_t count, const std::optional<std::string>& firstEntry, int64_t nowMs,
               TapeSeen& seen);
  // The last count seen on a tape, none for a tape this journal never saw.
  std::optional<int64_t> TapeCount(int64_t tape);
  // Whether a look at the tape that found `count` entries must read the
  // first entry too: the count is not what the service's own documents left
  // (someone printed or closed the tape past it), or the first entry of a
  // tape with entries was never noted.
  bool NeedsFirstEntry(int64_t count);
  // The tapes named after `tape` and before `current`: closed too.
  std::vector<std::pair<int64_t, int64_t>> TapesBetween(int64_t tape, int64_t current);
  // This journal's name: when it was made, ms since 1970. A reader that finds
  // another name reads a journal started anew, whose order starts again.
  int64_t id() const { return id_; }
  std::string lastError() const;

 private:
  explicit Journal(sqlite3* db) : db_(db) {}
  std::vector<JournalEntry> Select(const std::string& where, const std::string& order, int64_t arg,
                                   size_t limit);
  bool Exec(const char* sql);
  bool HasColumn(const char* table, const char* column);
  bool ReadId();
  bool AdoptUnnamed(int64_t tape, int64_t count);
  sqlite3* db_;
  mutable std::mutex mutex_;
  std::string lastError_;
  int64_t id_ = 0;
};

}  // namespace varnolo::service
