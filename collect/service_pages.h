// The pages a service answers, checked before anything of them is written:
// every field the back office stores must be there, of its type and within
// the range the service can give. A page that is not is refused whole, with
// the field named, and nothing of it reaches the database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace varnolo::collect {

// Parses an answer's body; none when it is not JSON, or nested deeper than
// any page of the service (a reader must not recurse without end).
std::optional<nlohmann::json> ParseAnswer(const std::string& body);

struct JournalPage {
  int64_t journal = 0;                  // the journal's name; 0 from a service before names
  std::vector<nlohmann::json> entries;  // answered entries, in order, checked
  bool stoppedInFlight = false;         // an entry still in flight ended the page early
  size_t received = 0;                  // entries on the page, in flight included
};

// Checks a /v1/journal page read after `after`; false with what is wrong.
bool ReadJournalPage(const nlohmann::json& body, int64_t after, JournalPage& page,
                     std::string& error);

struct ClosedTape {
  int64_t tape = 0;
  std::optional<int64_t> lastCount;
};

struct TapePage {
  int64_t journal = 0;
  int64_t tape = 0;
  int64_t count = 0;
  std::vector<ClosedTape> closed;  // the tape asked for and any after it, oldest first
  std::vector<nlohmann::json> entries;
  std::optional<int64_t> next;
};

// Checks a /v1/tape page asked of `askedTape` from entry `from`: its entries
// start there, or at 1 when the tape is another one.
bool ReadTapePage(const nlohmann::json& body, std::optional<int64_t> askedTape, int64_t from,
                  TapePage& page, std::string& error);

// What stays the same of a tape entry whoever reads it: for telling whether
// two entries 1 are the same one.
std::string EntryIdentity(const nlohmann::json& entry);

}  // namespace varnolo::collect
