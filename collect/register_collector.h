// One register's collection: its service read through HTTP, its rows written
// to PostgreSQL. Each batch is written with the cursor that names its end in
// one transaction, so a collector killed at any point leaves either the batch
// and its cursor or neither.
//
// A register is collected by one collector at a time: the one whose session
// holds the register's advisory lock. A collector that dies loses its session
// and so its locks, and another one's next try takes the register over.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pg_connection.h"
#include "registers_file.h"
#include "service_client.h"
#include "service_pages.h"

namespace varnolo::collect {

struct RoundResult {
  enum class Outcome {
    kCollected,       // written (perhaps nothing new)
    kHeldElsewhere,   // another collector has the register
    kServiceFailed,   // the service could not be read: nothing written
    kDatabaseFailed,  // the database could not be written: nothing written
  };
  Outcome outcome = Outcome::kCollected;
  std::string error;
  size_t documents = 0;
  size_t tapeEntries = 0;
  size_t findings = 0;
  bool caughtUp = true;  // false: more was there than one round takes
};

class RegisterCollector {
 public:
  // `stop` ends a read under way when it turns true.
  RegisterCollector(RegisterSource source, std::string token, std::string conninfo,
                    std::string collectorName, const std::atomic<bool>* stop = nullptr);

  const RegisterSource& source() const { return source_; }

  // Documents the journal answered since the last round.
  RoundResult JournalRound();
  // The control tape's new entries, then the journal up to them, then the
  // audit of those entries against the journal.
  RoundResult TapeRound();
  // Notes the failure on the register's row, for the head office to see.
  void NoteFailure(const std::string& error);

 private:
  struct Cursor {
    std::optional<int64_t> journal;  // the service journal's name
    int64_t journalAfter = 0;
    std::optional<int64_t> tape;
    int64_t tapeNext = 1;
    int64_t auditedThrough = 0;
  };
  struct TapeRead {
    int64_t tape = 0;
    std::vector<ClosedTape> closed;  // the tape read before and any after it, closed since
    // The tape read before, named anew by a service whose journal started
    // again: the same entries, kept and renamed.
    std::optional<int64_t> renamedFrom;
    nlohmann::json entries = nlohmann::json::array();
    int64_t through = 0;  // the last entry read
    bool complete = true;
  };
  struct JournalRead {
    int64_t journal = 0;
    bool restarted = false;  // another journal than the cursor's: read from its start
    nlohmann::json entries = nlohmann::json::array();
    int64_t last = 0;
    bool complete = true;
  };

  // Connects and takes the register's lock; false when it cannot (the error
  // is empty when another collector holds it).
  bool Own(std::string& error);
  bool ReadCursor(Cursor& c, std::string& error);
  bool FetchJournal(const Cursor& c, JournalRead& read, std::string& error);
  std::optional<bool> SameTapeRenamed(int64_t tape, const TapePage& page, const Cursor& c);
  bool FetchTape(const Cursor& c, TapeRead& read, std::string& error);
  bool WriteJournal(const Cursor& c, const JournalRead& read, std::string& error);
  bool WriteTape(const Cursor& c, const TapeRead& read, bool audit, RoundResult& result,
                 std::string& error);
  RoundResult Round(bool withTape);
  RoundResult UnguardedRound(bool withTape);
  RoundResult Failed(RoundResult::Outcome outcome, const std::string& error);

  RegisterSource source_;
  std::string conninfo_;
  std::string collectorName_;
  ServiceClient service_;
  std::unique_ptr<PgConnection> db_;
  bool owned_ = false;
  bool databaseFailed_ = false;  // a fetch failed on the database, not the service
  int64_t id_ = 0;
};

}  // namespace varnolo::collect
