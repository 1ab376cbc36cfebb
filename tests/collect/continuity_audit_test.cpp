// The audit beside a tape and a journal: each case is a tape of some entries
// and the documents the service wrote down on it, and what the head office is
// told.
#include "continuity_audit.h"

#include <gtest/gtest.h>

namespace varnolo::collect {
namespace {

AuditDocument Doc(const char* key, std::optional<bool> registered, std::optional<int64_t> before,
                  std::optional<int64_t> after) {
  // Every document built here is a "receipt"; the before and after tape counts bracket the entries
  // the document accounts for, so Doc("a", yes, 0, 4) covers entries 1-4 and Doc("x", no, 9, 9)
  // covers none.
  return {key, "receipt", registered, before, after};
}

// Each finding becomes one "kind: subject" string, so a case checks the whole list of findings,
// their order included, with a single comparison.
std::vector<std::string> Subjects(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const Finding& f : findings) out.push_back(f.kind + ": " + f.subject);
  return out;
}

// The tape is {number, count already judged, count now}. In the second case, a covers entries 1-4
// and b covers 8-9, so entries 5-7 belong to no document and are reported as one range. In the
// fourth case, the tape starts at 4, so entries 1-2 are not reported again.
TEST(ContinuityAudit, FindsWhatTheTapeAndTheJournalDisagreeOn) {
  // The registered outcome has three states; unknown is settled only by how the tape moved before
  // the next document began.
  const std::optional<bool> yes = true, no = false, unknown;
  const struct {
    const char* what;
    std::vector<AuditDocument> docs;
    AuditTape tape;
    std::vector<std::string> findings;
  } cases[] = {
      {"every entry inside a document's span",
       {Doc("a", yes, 0, 4), Doc("b", yes, 4, 9), Doc("x", no, 9, 9)},
       {7, 0, 9},
       {}},
      {"a sale between two of the service's",
       {Doc("a", yes, 0, 4), Doc("b", yes, 7, 9)},
       {7, 0, 9},
       {"outside-document: entries 5-7 of tape 7"}},
      {"entries before the service's first document and after its last",
       {Doc("a", yes, 2, 4)},
       {7, 0, 6},
       {"outside-document: entries 1-2 of tape 7", "outside-document: entries 5-6 of tape 7"}},
      {"only the entries not judged before",
       {Doc("a", yes, 2, 4)},
       {7, 4, 6},
       {"outside-document: entries 5-6 of tape 7"}},
      {"one entry alone",
       {Doc("a", yes, 0, 4), Doc("b", yes, 5, 6)},
       {7, 0, 6},
       {"outside-document: entry 5 of tape 7"}},
      {"documents that leave no entry account for none",
       {{"z", "report-x", yes, std::nullopt, std::nullopt}},
       {7, 0, 2},
       {"outside-document: entries 1-2 of tape 7"}},
      {"registered, yet the tape did not grow",
       {Doc("a", yes, 3, 3)},
       {7, 3, 3},
       {"registered-missing: document a"}},
      {"unknown, and the tape grew before the next document: registered",
       {Doc("a", yes, 0, 2), Doc("u", unknown, 2, std::nullopt), Doc("b", yes, 5, 6)},
       {7, 0, 6},
       {"unknown-settled: document u"}},
      {"unknown, and the next document found the tape as it was: not registered",
       {Doc("u", unknown, 2, std::nullopt), Doc("b", yes, 2, 3)},
       {7, 2, 3},
       {"unknown-settled: document u"}},
      {"unknown, last, and the tape not grown: nothing to tell yet",
       {Doc("u", unknown, 2, std::nullopt)},
       {7, 2, 2},
       {}},
  };
  // Each case runs a separate Audit, and the what label names the case whose findings differ.
  for (const auto& c : cases) {
    EXPECT_EQ(Subjects(Audit(c.docs, c.tape)), c.findings) << c.what;
  }
}

TEST(ContinuityAudit, SaysWhatTheTapeShowedOfADocumentItCouldNotTell) {
  const std::vector<AuditDocument> grew = {Doc("u", std::nullopt, 2, std::nullopt),
                                           Doc("b", true, 5, 6)};
  // The tape grew from u's count of 2 to b's starting count of 5, so the detail names entries 3-5
  // as the evidence that u was registered.
  const std::vector<Finding> registered = Audit(grew, {7, 2, 6});
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0].detail,
            "the receipt \"u\", whose outcome the service could not tell, was registered: the "
            "control tape shows entries 3-5 of tape 7 after it");
  // Here b starts at 2, where u found the tape, so nothing was printed in between and u is settled
  // as not registered.
  const std::vector<Finding> same =
      Audit({Doc("u", std::nullopt, 2, std::nullopt), Doc("b", true, 2, 3)}, {7, 2, 3});
  ASSERT_EQ(same.size(), 1u);
  EXPECT_NE(same[0].detail.find("was not registered"), std::string::npos) << same[0].detail;
}

// With a last count of 12 and 9 as the first entry not yet collected, entries 9-12 are lost. With
// 13, one past the last count, nothing is lost and the detail stops after the closing. With no
// last count, the subject still names the tape.
TEST(ContinuityAudit, ATapeClosedBeforeItWasReadToTheEndSaysWhatIsGone) {
  EXPECT_EQ(TapeClosedFinding(5, 12, 9).detail,
            "the control tape 5 was closed with 12 entries; entries 9-12 of tape 5 were never "
            "collected and are gone from the register");
  EXPECT_EQ(TapeClosedFinding(5, 12, 13).detail, "the control tape 5 was closed with 12 entries");
  EXPECT_EQ(TapeClosedFinding(5, std::nullopt, 1).subject, "tape 5");
}

}  // namespace
}  // namespace varnolo::collect
