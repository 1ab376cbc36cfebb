/*
 * Compares the numbered entries of a control tape with the documents the service's journal lists,
 * and returns findings. Audit marks each newly collected entry that falls inside some document's
 * span, reports each unbroken run of unmarked entries as one finding, and then checks the
 * documents alone. It flags documents said to be registered whose count did not grow, and
 * documents of unknown outcome that the tape now settles. Subjects are built only from tape and
 * entry numbers or document keys, so auditing the same input again gives the same subjects.
 * TapeClosedFinding words the finding for a tape closed before all its entries were read.
 */
#include "continuity_audit.h"

#include <algorithm>

namespace varnolo::collect {
namespace {

// Singular for one entry, a range otherwise: (7, 3, 3) gives "entry 3 of tape 7", and (7, 3, 5)
// gives "entries 3-5 of tape 7".
std::string Entries(int64_t tape, int64_t first, int64_t last) {
  const std::string t = " of tape " + std::to_string(tape);
  if (first == last) return "entry " + std::to_string(first) + t;
  return "entries " + std::to_string(first) + "-" + std::to_string(last) + t;
}

// The last entry a document may account for: its own count after, or, when the
// service could not tell whether it was registered or could not read the count
// after it, up to where the next document began (or all that is collected when
// none followed yet).
std::optional<int64_t> SpanEnd(const std::vector<AuditDocument>& docs, size_t i, int64_t through) {
  const AuditDocument& d = docs[i];
  if (!d.before || d.registered == false) return std::nullopt;
  if (d.registered == true && d.after) return d.after;
  // Later documents without a count before are passed over; the first one that has a count bounds
  // the span.
  for (size_t j = i + 1; j < docs.size(); ++j)
    if (docs[j].before) return docs[j].before;
  return through;
}

void OutsideDocuments(const std::vector<AuditDocument>& docs, const AuditTape& tape,
                      std::vector<Finding>& out) {
  // One flag per entry under judgement, where entry n sits at index n - judged - 1. With judged 10
  // and through 15 there are five flags, for entries 11 to 15.
  std::vector<bool> explained(static_cast<size_t>(tape.through - tape.judged), false);
  for (size_t i = 0; i < docs.size(); ++i) {
    const std::optional<int64_t> end = SpanEnd(docs, i, tape.through);
    if (!end) continue;
    // A span covers the entries before+1 through end, clipped to the window; entries at or below
    // judged were settled by an earlier audit.
    for (int64_t n = std::max(*docs[i].before + 1, tape.judged + 1);
         n <= std::min(*end, tape.through); ++n)
      explained[static_cast<size_t>(n - tape.judged - 1)] = true;
  }
  for (int64_t n = tape.judged + 1; n <= tape.through;) {
    if (explained[static_cast<size_t>(n - tape.judged - 1)]) {
      ++n;
      continue;
    }
    int64_t last = n;
    while (last + 1 <= tape.through && !explained[static_cast<size_t>(last - tape.judged)]) ++last;
    // One finding per maximal run, so unexplained entries 12, 13 and 14 give a single finding
    // about "entries 12-14".
    out.push_back({"outside-document", Entries(tape.tape, n, last),
                   Entries(tape.tape, n, last) + (n == last ? " is" : " are") +
                       " on the control tape but no document of the service's journal "
                       "accounts for " +
                       (n == last ? "it" : "them") +
                       ": printed outside the service (another program, the register's "
                       "keyboard, or while the service was stopped)"});
    n = last + 1;
  }
}

void RegisteredButMissing(const std::vector<AuditDocument>& docs, std::vector<Finding>& out) {
  for (const AuditDocument& d : docs) {
    // Only documents known to be registered, with both counts; an after count not above the before
    // count (say 40 and 40) means no entry appeared.
    if (d.registered != true || !d.before || !d.after || *d.after > *d.before) continue;
    out.push_back({"registered-missing", "document " + d.key,
                   "the journal says the " + d.kind + " \"" + d.key +
                       "\" was registered, but the control tape did not grow (" +
                       std::to_string(*d.before) + " entries before it, " +
                       std::to_string(*d.after) + " after)"});
  }
}

void UnknownSettled(const std::vector<AuditDocument>& docs, const AuditTape& tape,
                    std::vector<Finding>& out) {
  for (size_t i = 0; i < docs.size(); ++i) {
    const AuditDocument& d = docs[i];
    // An optional<bool> tests true when it holds a value, so every document with a known outcome
    // is skipped, whether registered or not.
    if (d.registered || !d.before) continue;
    std::optional<int64_t> next;
    // Stops at the nearest later document that has a count before.
    for (size_t j = i + 1; j < docs.size() && !next; ++j) next = docs[j].before;
    const int64_t end = next.value_or(tape.through);
    const std::string about =
        "the " + d.kind + " \"" + d.key + "\", whose outcome the service could not tell, ";
    // Any growth past the count before settles it as registered: before 20 and end 22 give
    // "entries 21-22".
    if (end > *d.before) {
      out.push_back({"unknown-settled", "document " + d.key,
                     about + "was registered: the control tape shows " +
                         Entries(tape.tape, *d.before + 1, end) + " after it"});
    } else if (next) {
      // Only a later document proves the tape did not grow meanwhile.
      out.push_back({"unknown-settled", "document " + d.key,
                     about + "was not registered: the control tape shows no entry between it "
                             "and the next document"});
    }
  }
}

}  // namespace

std::vector<Finding> Audit(const std::vector<AuditDocument>& documents, const AuditTape& tape) {
  std::vector<Finding> out;
  // Runs only when new entries were collected, so the flag vector is sized from a positive
  // difference.
  if (tape.through > tape.judged) OutsideDocuments(documents, tape, out);
  // These two judge the documents alone, so they run even when no new entries came in.
  RegisteredButMissing(documents, out);
  UnknownSettled(documents, tape, out);
  return out;
}

Finding TapeClosedFinding(int64_t tape, std::optional<int64_t> lastCount, int64_t nextToRead) {
  std::string detail = "the control tape " + std::to_string(tape) + " was closed";
  if (lastCount) {
    detail += " with " + std::to_string(*lastCount) + " entries";
    // Entries nextToRead through lastCount were never collected: a tape closed with 30 entries and
    // next to read 26 reports "entries 26-30". When nextToRead is past lastCount, everything was
    // collected and only the count is told.
    if (*lastCount >= nextToRead) {
      detail += "; " + Entries(tape, nextToRead, *lastCount) +
                " were never collected and are gone from the register";
    }
  } else {
    detail += "; the service does not know how many entries it held";
  }
  return {"tape-closed", "tape " + std::to_string(tape), detail};
}

}  // namespace varnolo::collect
