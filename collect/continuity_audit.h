// The continuity audit: what the control tape shows beside what the service's
// journal says. The register numbers its tape entries; each document the
// service sent is written down with the tape's count before it and after it,
// so every entry should lie inside one document's span. What does not is
// written as a finding a head office can act on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnolo::collect {

// A document the journal names on the tape being judged, in journal order.
struct AuditDocument {
  std::string key;
  std::string kind;
  std::optional<bool> registered;  // none: the service could not tell
  std::optional<int64_t> before;   // none for a document that leaves no entry
  std::optional<int64_t> after;
};

// The entries of one tape now collected: those up to `through`, of which those
// up to `judged` were judged by an earlier audit.
struct AuditTape {
  int64_t tape = 0;
  int64_t judged = 0;
  int64_t through = 0;
};

struct Finding {
  std::string kind;     // outside-document, registered-missing, unknown-settled
  std::string subject;  // what it is about, unique per register and kind
  std::string detail;   // a sentence for the head office
};

// Judges the entries judged+1 … through and the documents. Findings are
// stable: the same input gives the same subjects, so they can be written
// again without doubling.
std::vector<Finding> Audit(const std::vector<AuditDocument>& documents, const AuditTape& tape);

// The finding for a tape closed before all of its entries were read.
Finding TapeClosedFinding(int64_t tape, std::optional<int64_t> lastCount, int64_t nextToRead);

}  // namespace varnolo::collect
