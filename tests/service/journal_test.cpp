// The journal keeps what it was told across a crash: an entry begun and never
// finished is still there, in flight, when the file is opened again.
#include "journal.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varnolo::service {
namespace {

// Each test gets its own temporary directory; calling Open again on the same path stands for a
// restart of the process.
class JournalFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/varnolo-journal-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/journal.sqlite";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Uses EXPECT because gtest's ASSERT macros only work in functions returning void; a failed open
  // hands null to the caller.
  std::unique_ptr<Journal> Open() {
    std::string error;
    auto j = Journal::Open(path_, error);
    EXPECT_TRUE(j) << error;
    return j;
  }
  // A receipt entry whose only varying value is the count before it; start time and run timeout
  // are fixed.
  static JournalEntry Entry(const std::string& key, int before) {
    JournalEntry e;
    e.key = key;
    e.kind = "receipt";
    e.request = R"({"body":{"lines":[]},"kind":"receipt"})";
    e.tapeBefore = before;
    e.startedMs = 1000;
    e.runTimeoutMs = 20000;
    return e;
  }
  std::string dir_, path_;
};

// Finish records registered, count after 6, status 200 and the response, as the checks on a show;
// the inner block closes the journal with b still begun.
TEST_F(JournalFile, AnEntryBegunBeforeACrashIsInFlightWhenOpenedAgain) {
  {
    auto j = Open();
    ASSERT_TRUE(j->Begin(Entry("a", 4)));
    ASSERT_TRUE(j->Begin(Entry("b", 6)));
    ASSERT_TRUE(j->Finish("a", 0, true, 6, 200, R"({"result":0})"));
  }  // closed without finishing "b", as a killed process leaves it
  auto j = Open();
  const auto inFlight = j->InFlight();
  ASSERT_EQ(inFlight.size(), 1u);
  EXPECT_EQ(inFlight[0].key, "b");
  EXPECT_EQ(inFlight[0].tapeBefore, 6);
  EXPECT_EQ(inFlight[0].runTimeoutMs, 20000u);
  const auto a = j->Find("a");
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->inFlight);
  EXPECT_EQ(a->httpStatus, 200);
  EXPECT_EQ(a->response, R"({"result":0})");
  EXPECT_EQ(a->registered, true);
  EXPECT_EQ(a->tapeAfter, 6);
}

// A key can be begun once until Forget; begun again, k2 comes after k3, so Since follows the order
// of beginning, and Since from k3's seq returns only what came after k3.
TEST_F(JournalFile, KeepsJournalOrderAndFreesAForgottenKey) {
  auto j = Open();
  for (const char* k : {"k1", "k2", "k3"}) ASSERT_TRUE(j->Begin(Entry(k, 0)));
  EXPECT_FALSE(j->Begin(Entry("k2", 0))) << "a key is written down once";
  ASSERT_TRUE(j->Forget("k2"));
  EXPECT_FALSE(j->Find("k2"));
  ASSERT_TRUE(j->Begin(Entry("k2", 1)));
  std::vector<std::string> order;
  for (const JournalEntry& e : j->Since(0, 10)) order.push_back(e.key);
  EXPECT_EQ(order, (std::vector<std::string>{"k1", "k3", "k2"}));
  EXPECT_EQ(j->Last(1).at(0).key, "k2");
  EXPECT_EQ(j->Since(j->Find("k3")->seq, 10).size(), 1u);
}

// SQLite in write-ahead log mode keeps a -wal file beside the database after a write.
TEST_F(JournalFile, IsKeptInWriteAheadLogMode) {
  auto j = Open();
  ASSERT_TRUE(j->Begin(Entry("a", 0)));
  EXPECT_TRUE(std::filesystem::exists(path_ + "-wal"));
}

TEST_F(JournalFile, AFolderThatIsNotThereIsReportedByName) {
  std::string error;
  EXPECT_FALSE(Journal::Open(dir_ + "/missing/journal.sqlite", error));
  EXPECT_NE(error.find("missing/journal.sqlite"), std::string::npos) << error;
}

// Looks at the tape, one after another, and what the journal made of each.
struct TapeLook {
  // The tape's entry count as read at this look.
  int64_t count;
  // Entry 1's text when it was read; empty when the look went by count alone.
  std::optional<std::string> firstEntry;
  int64_t nowMs;
  bool newTape;  // named anew (the first look, or the old tape was closed)
  bool closed;   // the look said which tape was closed and with how many
};

// Look 4 drops from 5 to 2 entries, so that tape closes with 5; look 6 rises from 7 to 9 but entry
// 1 is C, not B, so that tape closes with 7; look 7's clock is earlier than look 6's, yet a new
// tape is still named.
TEST_F(JournalFile, TellsATapeClosedAndFilledAgainFromTheOneBefore) {
  const std::vector<TapeLook> looks = {
      {0, std::nullopt, 100, true, false},   // the first look names the tape
      {3, "A", 200, false, false},           // entries come; entry 1 is noted
      {5, std::nullopt, 300, false, false},  // more, seen by count alone
      {5, "A", 400, false, false},           // the same first entry: the same tape
      {2, std::nullopt, 500, true, true},    // fewer entries: closed and started again
      {7, "B", 600, false, false},           // its first entry noted
      {9, "C", 700, true, true},             // closed and filled past the old count
      {4, "D", 650, true, true},             // a clock set back still names it anew
  };
  auto j = Open();
  int64_t tape = 0;
  int64_t lastCount = 0;
  for (size_t i = 0; i < looks.size(); ++i) {
    const TapeLook& look = looks[i];
    SCOPED_TRACE("look " + std::to_string(i));
    TapeSeen seen;
    ASSERT_TRUE(j->SeeTape(look.count, look.firstEntry, look.nowMs, seen)) << j->lastError();
    EXPECT_EQ(seen.tape != tape, look.newTape);
    // With the line above, ids only rise: a new tape's id exceeds the last, an old one's equals
    // it.
    EXPECT_GT(seen.tape, look.newTape ? tape : tape - 1);
    EXPECT_EQ(seen.closedTape.has_value(), look.closed);
    if (look.closed) {
      EXPECT_EQ(*seen.closedTape, tape);
      EXPECT_EQ(seen.closedCount, lastCount);
      // TapeCount of the closed tape gives the count it was closed with.
      EXPECT_EQ(j->TapeCount(tape), lastCount) << "the closed tape keeps its last count";
    }
    tape = seen.tape;
    lastCount = look.count;
    EXPECT_EQ(seen.lastCount, look.count);
  }
  // An id never named has no count.
  EXPECT_EQ(j->TapeCount(12345), std::nullopt);
}

// The tape named at count 4 with entry 1 A is stored with the document; after reopening, a look at
// count 9, still with entry 1 A, returns the same id.
TEST_F(JournalFile, NamesTheTapeOfEachDocumentAcrossARestart) {
  int64_t tape = 0;
  {
    auto j = Open();
    TapeSeen seen;
    ASSERT_TRUE(j->SeeTape(4, "A", 1000, seen));
    tape = seen.tape;
    JournalEntry e = Entry("k1", 4);
    e.tape = tape;
    ASSERT_TRUE(j->Begin(e));
    ASSERT_TRUE(j->Finish("k1", 0, true, 9, 200, "{}"));
  }
  auto j = Open();
  const JournalEntry e = *j->Find("k1");
  EXPECT_EQ(e.tape, tape);
  EXPECT_TRUE(e.finishedMs.has_value());
  TapeSeen seen;
  ASSERT_TRUE(j->SeeTape(9, "A", 2000, seen));
  EXPECT_EQ(seen.tape, tape) << "the same tape after the restart";
}

// The journal's id is a creation time in ms and survives reopening; four looks with the same count
// but different entry 1 each name a new tape, and TapesBetween lists, with their last counts, the
// closed tapes after the first id and before the second.
TEST_F(JournalFile, KeepsItsNameAndListsTheTapesClosedBetweenTwo) {
  int64_t id = 0;
  std::vector<int64_t> tapes;
  {
    auto j = Open();
    id = j->id();
    EXPECT_GT(id, 1'600'000'000'000) << "when it was made, ms since 1970";
    TapeSeen seen;
    for (const char* first : {"A", "B", "C", "D"}) {
      ASSERT_TRUE(j->SeeTape(5, std::string(first), 1000, seen));
      tapes.push_back(seen.tape);
    }
  }
  auto j = Open();
  EXPECT_EQ(j->id(), id) << "the same journal opened again";
  EXPECT_EQ(j->TapesBetween(tapes[0], tapes[3]),
            (std::vector<std::pair<int64_t, int64_t>>{{tapes[1], 5}, {tapes[2], 5}}));
  EXPECT_TRUE(j->TapesBetween(tapes[3], tapes[3]).empty());
}

// With no tape known only a nonempty count asks for entry 1; after count 2 with entry 1 never
// noted it is still asked for, and once noted count 2 needs no read while 5 or 1 does.
TEST_F(JournalFile, AskForTheFirstEntryOnlyWhenTheCountSurprises) {
  auto j = Open();
  EXPECT_FALSE(j->NeedsFirstEntry(0)) << "no tape known, none to read";
  EXPECT_TRUE(j->NeedsFirstEntry(3)) << "no tape known yet";
  TapeSeen seen;
  ASSERT_TRUE(j->SeeTape(0, std::nullopt, 1000, seen));
  EXPECT_FALSE(j->NeedsFirstEntry(0));
  ASSERT_TRUE(j->SeeTape(2, std::nullopt, 1000, seen));  // the service's own document
  EXPECT_TRUE(j->NeedsFirstEntry(2)) << "entries, and the first never noted";
  ASSERT_TRUE(j->SeeTape(2, "A", 1000, seen));
  EXPECT_FALSE(j->NeedsFirstEntry(2));
  EXPECT_TRUE(j->NeedsFirstEntry(5)) << "printed past the service";
  EXPECT_TRUE(j->NeedsFirstEntry(1)) << "fewer: closed";
}

// Builds the older table without tape columns directly with SQLite; Open must upgrade it, rows
// start at tape 0, and the first look at count 3 claims old (ended at 2) and the X report (no
// counts), while closed-away, ended at 9, stays at 0.
TEST_F(JournalFile, AJournalFromBeforeTapesWereNamedIsBroughtUpToDate) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE documents (seq INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT "
                         "NOT NULL UNIQUE, kind TEXT NOT NULL, request TEXT NOT NULL, in_flight "
                         "INTEGER NOT NULL, tape_before INTEGER, tape_after INTEGER, result "
                         "INTEGER, registered INTEGER, http_status INTEGER NOT NULL DEFAULT 0, "
                         "response TEXT NOT NULL DEFAULT '', started_ms INTEGER NOT NULL, "
                         "run_timeout_ms INTEGER NOT NULL, settled_by TEXT NOT NULL DEFAULT '', "
                         "finished_ms INTEGER);"
                         "INSERT INTO documents (key, kind, request, in_flight, tape_before, "
                         "tape_after, started_ms, run_timeout_ms) VALUES "
                         "('closed-away', 'receipt', '{}', 0, 5, 9, 1, 1),"
                         "('old', 'receipt', '{}', 0, 0, 2, 1, 1),"
                         "('x-report', 'report-x', '{}', 0, NULL, NULL, 1, 1)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  auto j = Open();
  ASSERT_TRUE(j);
  const std::optional<JournalEntry> old = j->Find("old");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->tape, 0) << "a tape not named then";
  EXPECT_EQ(old->tapeAfter, 2);
  TapeSeen seen;
  ASSERT_TRUE(j->SeeTape(3, "A", 5000, seen));
  EXPECT_EQ(j->Find("old")->tape, seen.tape) << "the first tape named takes the documents on it";
  EXPECT_EQ(j->Find("x-report")->tape, seen.tape);
  EXPECT_EQ(j->Find("closed-away")->tape, 0)
      << "its counts run past the tape's: a tape closed since";
  // Beginning a new entry works on the upgraded table.
  ASSERT_TRUE(j->Begin(Entry("new", 3)));
}

}  // namespace
}  // namespace varnolo::service
