// A service's pages as the collector takes them: what a page must hold before
// any of it is written, and the field named when it does not.
#include "service_pages.h"

#include <gtest/gtest.h>

namespace varnolo::collect {
namespace {

using nlohmann::json;

// A journal entry that is valid in every field, so each refusal case below differs from it in
// exactly one field. The key follows the seq, as "k1" for seq 1.
json Answered(int64_t seq) {
  return json{{"seq", seq},
              {"key", "k" + std::to_string(seq)},
              {"document", "receipt"},
              {"state", "answered"},
              {"httpStatus", 200},
              {"result", 0},
              {"registered", true},
              {"tape", 1765600000000},
              {"tapeCountBefore", 2},
              {"tapeCountAfter", 4},
              {"startedMs", 1765600000000},
              {"finishedMs", 1765600000300},
              {"request", {{"kind", "receipt"}}},
              {"response", {{"registered", true}}}};
}

// Entries are taken in order up to the first one still in flight. That entry, and the answered
// entry 4 after it, are left for a later page, and stoppedInFlight records why the page ended
// early.
TEST(ServicePages, AJournalPageStopsBeforeAnEntryStillInFlight) {
  json inFlight = Answered(3);
  inFlight["state"] = "in flight";
  const json body{{"journal", 1765500000000},
                  {"entries", json::array({Answered(1), Answered(2), inFlight, Answered(4)})}};
  JournalPage page;
  std::string error;
  // The 0 is the last seq already taken, so seq 1 is accepted as the next one.
  ASSERT_TRUE(ReadJournalPage(body, 0, page, error)) << error;
  EXPECT_EQ(page.journal, 1765500000000);
  ASSERT_EQ(page.entries.size(), 2u);
  EXPECT_EQ(page.entries[1]["seq"], 2);
  EXPECT_TRUE(page.stoppedInFlight);
}

// The refusal cases bound the fields. Seq must be above 0 and below the largest 64-bit value, and
// a string "7" is not a number. httpStatus must lie in 0-599. startedMs given as the double 1e18
// is refused even though its value is whole. A NUL anywhere, even deep inside the response, is
// refused.
TEST(ServicePages, AJournalEntryTheDatabaseCouldNotTakeIsRefusedByName) {
  const struct {
    const char* field;
    json value;
    const char* error;
  } cases[] = {
      {"seq", 0, "seq 0 is not a whole number"},
      {"seq", "7", "seq \"7\" is not a whole number"},
      {"seq", 9223372036854775807, "seq 9223372036854775807 is not a whole number"},
      {"key", "", "key is empty"},
      {"key", std::string("a\0b", 3), "key is empty, too long or holds a NUL"},
      {"registered", "maybe", "registered is not true, false or null"},
      {"httpStatus", 1099511627776, "httpStatus 1099511627776 is not a whole number from 0 to 599"},
      {"result", 4294967296, "result 4294967296"},
      {"tapeCountAfter", -1, "tapeCountAfter -1"},
      {"startedMs", 1e18, "startedMs 1e+18 is not a whole number"},
      {"finishedMs", "soon", "finishedMs \"soon\" is not a whole number"},
      {"request", "text", "request is not an object"},
      {"response", {{"note", std::string("\0", 1)}}, "a text holds a NUL"},
      {"state", "lost", "state \"lost\" is not known"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh valid entry, so only the field under test is wrong.
    json entry = Answered(1);
    entry[c.field] = c.value;
    JournalPage page;
    std::string error;
    EXPECT_FALSE(ReadJournalPage(json{{"entries", json::array({entry})}}, 0, page, error))
        << c.field;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.field << " gave: " << error;
  }
  JournalPage page;
  std::string error;
  // Seq 5 when 5 was already taken is refused: each entry must come after the last seq taken.
  EXPECT_FALSE(ReadJournalPage(json{{"entries", json::array({Answered(5)})}}, 5, page, error));
  EXPECT_EQ(error, "journal entry 5 is out of order");
}

// A valid tape entry whose fields sit inside the register's ranges, with only its number varying.
json TapeEntryAt(int64_t number) {
  return json{{"number", number}, {"kind", 0},    {"kindName", "sale line"},
              {"amount", 12.5},   {"cashier", 1}, {"section", 1},
              {"hour", 9},        {"minute", 30}};
}

// The arguments after the body are the tape asked for and the entry asked for. On the same tape,
// the page must begin at the asked entry: entries 5 and 6 are taken and next is 7.
TEST(ServicePages, ATapePageStartsWhereAskedOrAtOneOnAnotherTape) {
  const json same{{"journal", 1},
                  {"tape", 100},
                  {"tapeCount", 8},
                  {"entries", json::array({TapeEntryAt(5), TapeEntryAt(6)})},
                  {"next", 7}};
  TapePage page;
  std::string error;
  ASSERT_TRUE(ReadTapePage(same, 100, 5, page, error)) << error;
  EXPECT_EQ(page.next, 7);
  EXPECT_TRUE(page.closed.empty());

  // On a different tape (300 while 100 was asked), entries start at 1. closedTapes lists the tapes
  // closed in between, and a null lastCount means the count is unknown.
  const json other{{"tape", 300},
                   {"tapeCount", 1},
                   {"closedTapes", json::array({{{"tape", 100}, {"lastCount", 8}},
                                                {{"tape", 200}, {"lastCount", nullptr}}})},
                   {"entries", json::array({TapeEntryAt(1)})}};
  ASSERT_TRUE(ReadTapePage(other, 100, 9, page, error)) << error;
  ASSERT_EQ(page.closed.size(), 2u);
  EXPECT_EQ(page.closed[0].lastCount, 8);
  EXPECT_EQ(page.closed[1].tape, 200);
  EXPECT_FALSE(page.closed[1].lastCount.has_value());

  // A page starting at 5 when entry 4 was asked for would skip an entry, so it is refused.
  EXPECT_FALSE(ReadTapePage(same, 100, 4, page, error));
  EXPECT_NE(error.find("entry 4 is not next"), std::string::npos) << error;
}

TEST(ServicePages, NullWhereANumberMayBeMissingIsTakenAsMissing) {
  JournalPage journal;
  TapePage tape;
  std::string error;
  EXPECT_TRUE(
      ReadJournalPage(json{{"journal", nullptr}, {"entries", json::array()}}, 0, journal, error))
      << error;
  // A null journal reads as 0.
  EXPECT_EQ(journal.journal, 0);
  EXPECT_TRUE(ReadTapePage(json{{"journal", nullptr},
                                {"tape", 1},
                                {"tapeCount", 0},
                                {"next", nullptr},
                                {"entries", json::array()}},
                           1, 1, tape, error))
      << error;
  // A null next reads as no value, which is distinct from any entry number.
  EXPECT_FALSE(tape.next.has_value());
  // A next that does not move on would have a reader ask for ever.
  EXPECT_FALSE(
      ReadTapePage(json{{"tape", 1}, {"tapeCount", 9}, {"next", 3}, {"entries", json::array()}}, 1,
                   3, tape, error));
  // With no entries and entry 3 asked for, the next entry must be 3 plus the number of entries
  // given. A next of 3 therefore does not move on.
  EXPECT_EQ(error, "the next entry is not the one after those given");
}

// The error must name the field. The cases are kind past its range (8), a section that is text, an
// hour of 10.5, an amount that is not a number or is as large as 1e20, and a cashier of 2^40.
TEST(ServicePages, ATapeEntryOutOfTheRegistersRangeIsRefused) {
  const struct {
    const char* field;
    json value;
  } cases[] = {{"kind", 8},       {"section", "x"}, {"hour", 10.5},
               {"amount", "abc"}, {"amount", 1e20}, {"cashier", 1099511627776}};
  for (const auto& c : cases) {
    json entry = TapeEntryAt(1);
    entry[c.field] = c.value;
    TapePage page;
    std::string error;
    EXPECT_FALSE(ReadTapePage(
        json{{"tape", 1}, {"tapeCount", 1}, {"entries", json::array({entry})}}, 1, 1, page, error))
        << c.field << " " << c.value.dump();
    EXPECT_NE(error.find(c.field), std::string::npos) << error;
  }
}

// ParseAnswer returns no value for 300000 nested arrays and for text that is not JSON. A page
// nested five levels deep still parses.
TEST(ServicePages, AnAnswerNestedDeeperThanAnyPageIsNotParsed) {
  const std::string deep = std::string(300000, '[') + std::string(300000, ']');
  EXPECT_FALSE(ParseAnswer(deep).has_value());
  EXPECT_FALSE(ParseAnswer("<html>").has_value());
  EXPECT_TRUE(ParseAnswer(R"({"entries":[{"request":{"body":{"lines":[{"price":1}]}}}]})"));
}

}  // namespace
}  // namespace varnolo::collect
