/*
 * Validates the JSON pages a register's service answers before the collector keeps anything of
 * them. ParseAnswer turns a raw body into JSON under a depth limit. ReadJournalPage and
 * ReadTapePage then check each page's own fields and each entry through JournalEntry and
 * TapeEntry. These rest on the Whole, Text and HoldsNul checks and report the first field found
 * wrong. EntryIdentity gives a fixed text of a tape entry's lasting fields, for comparing two
 * readings of it.
 */
#include "service_pages.h"

namespace varnolo::collect {

using nlohmann::json;

namespace {

constexpr int kMaxDepth = 32;               // a document request is a few levels deep
constexpr int64_t kMaxName = 1LL << 53;     // names and seqs: whole numbers a double holds
constexpr int64_t kMaxMs = 32503680000000;  // the year 3000

// Integer field within [low, high]; `nullable` lets null (or absence) pass.
bool Whole(const json& j, const char* name, int64_t low, int64_t high, bool nullable,
           std::string& error) {
  // Absent and null are treated alike.
  if (!j.contains(name) || j[name].is_null()) {
    if (nullable) return true;
    return error = std::string("no ") + name, false;
  }
  const json& v = j[name];
  // A float such as 3.0 fails is_number_integer. An unsigned value above INT64_MAX is refused
  // before get<int64_t> could wrap it into range. A seq of 0 with low 1 gives "seq 0 is not a
  // whole number from 1 to 9007199254740992".
  if (!v.is_number_integer() ||
      (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) ||
      v.get<int64_t>() < low || v.get<int64_t>() > high) {
    return error = std::string(name) + " " + v.dump() + " is not a whole number from " +
                   std::to_string(low) + " to " + std::to_string(high),
           false;
  }
  return true;
}

// At most `most` bytes and no NUL. An optional field may be absent or empty, but a present
// non-string, null included, still fails.
bool Text(const json& j, const char* name, size_t most, bool optional, std::string& error) {
  if (!j.contains(name) && optional) return true;
  if (!j.contains(name) || !j[name].is_string())
    return error = std::string("no text ") + name, false;
  const std::string& s = j[name].get_ref<const std::string&>();
  if ((s.empty() && !optional) || s.size() > most || s.find('\0') != std::string::npos)
    return error = std::string(name) + " is empty, too long or holds a NUL", false;
  return true;
}

// A field Whole() let through as nullable: its value, or `otherwise`.
int64_t WholeOr(const json& j, const char* name, int64_t otherwise) {
  // Relies on Whole having passed the field, so an integer here fits in int64.
  return j.contains(name) && j[name].is_number_integer() ? j[name].get<int64_t>() : otherwise;
}

// PostgreSQL keeps no NUL in text or jsonb.
bool HoldsNul(const json& j) {
  // Walks every string, object key and array item. The depth is bounded for bodies that came
  // through ParseAnswer.
  if (j.is_string()) return j.get_ref<const std::string&>().find('\0') != std::string::npos;
  if (j.is_object()) {
    for (const auto& [key, item] : j.items())
      if (key.find('\0') != std::string::npos || HoldsNul(item)) return true;
  }
  if (j.is_array()) {
    for (const json& item : j)
      if (HoldsNul(item)) return true;
  }
  return false;
}

// seq, key, document, state, httpStatus and startedMs are required; the rest may be null or absent
// but otherwise must have their type and range. The request and response objects are checked only
// for NUL.
bool JournalEntry(const json& e, std::string& error) {
  if (!e.is_object()) return error = "not an object", false;
  if (!Whole(e, "seq", 1, kMaxName, false, error) || !Text(e, "key", 200, false, error) ||
      !Text(e, "document", 64, false, error) || !Text(e, "state", 16, false, error))
    return false;
  if (e["state"] != "answered" && e["state"] != "in flight")
    return error = "state " + e["state"].dump() + " is not known", false;
  if (e.contains("registered") && !e["registered"].is_null() && !e["registered"].is_boolean())
    return error = "registered is not true, false or null", false;
  if (!Whole(e, "result", INT32_MIN, INT32_MAX, true, error) ||
      !Whole(e, "httpStatus", 0, 599, false, error) ||
      !Whole(e, "tape", 0, kMaxName, true, error) ||
      !Whole(e, "tapeCountBefore", 0, 65535, true, error) ||
      !Whole(e, "tapeCountAfter", 0, 65535, true, error) ||
      !Whole(e, "startedMs", 0, kMaxMs, false, error) ||
      !Whole(e, "finishedMs", 0, kMaxMs, true, error) || !Text(e, "settledBy", 32, true, error))
    return false;
  for (const char* part : {"request", "response"}) {
    if (e.contains(part) && !e[part].is_null() && !e[part].is_object())
      return error = std::string(part) + " is not an object", false;
  }
  if (HoldsNul(e)) return error = "a text holds a NUL", false;
  return true;
}

bool TapeEntry(const json& e, int64_t number, std::string& error) {
  if (!e.is_object()) return error = "not an object", false;
  // low and high are both `number`, so a gap or a repeat in the numbering fails.
  if (!Whole(e, "number", number, number, false, error)) {
    error = "entry " + std::to_string(number) + " is not next: " + error;
    return false;
  }
  if (!Whole(e, "kind", 0, 7, false, error) || !Whole(e, "cashier", 0, 8, false, error) ||
      !Whole(e, "section", 0, 16, false, error) || !Whole(e, "hour", 0, 31, false, error) ||
      !Whole(e, "minute", 0, 63, false, error) || !Text(e, "kindName", 64, true, error))
    return false;
  // amount alone may be a fraction: any JSON number from 0 to 1e13 passes.
  if (!e.contains("amount") || !e["amount"].is_number() || e["amount"].get<double>() < 0 ||
      e["amount"].get<double>() > 1e13)
    return error = "amount is not a sum the register keeps", false;
  if (HoldsNul(e)) return error = "a text holds a NUL", false;
  return true;
}

}  // namespace

std::optional<json> ParseAnswer(const std::string& body) {
  int depth = 0;
  bool tooDeep = false;
  // The callback sees the depth of every event. Once it passes kMaxDepth the flag latches and the
  // whole answer is refused, not just the deep part. With exceptions off, malformed JSON comes
  // back discarded instead of throwing.
  json j = json::parse(
      body,
      [&](int d, json::parse_event_t, json&) {
        depth = d;
        if (depth > kMaxDepth) tooDeep = true;
        return !tooDeep;
      },
      false);
  if (tooDeep || j.is_discarded()) return std::nullopt;
  return j;
}

bool ReadJournalPage(const json& body, int64_t after, JournalPage& page, std::string& error) {
  page = JournalPage{};
  if (!body.is_object() || !body.contains("entries") || !body["entries"].is_array())
    return error = "no list of journal entries", false;
  if (!Whole(body, "journal", 1, kMaxMs, true, error)) return false;
  page.journal = WholeOr(body, "journal", 0);
  // Counts every entry on the page, including those after an in-flight one that are never checked.
  page.received = body["entries"].size();
  // Seqs must rise strictly from `after`. With after 3, entries 4, 5 and 7 pass, while 3 or a
  // repeated 5 is out of order.
  int64_t last = after;
  for (const json& e : body["entries"]) {
    std::string why;
    if (!JournalEntry(e, why)) {
      const std::string seq = e.is_object() && e.contains("seq") ? e["seq"].dump() : "?";
      return error = "journal entry " + seq + ": " + why, false;
    }
    if (e["seq"].get<int64_t>() <= last)
      return error = "journal entry " + e["seq"].dump() + " is out of order", false;
    // An entry still in flight may yet change or be dropped: stop before it.
    if (e["state"] != "answered") {
      // Returns true with the answered entries before it. With seq 4 answered, 5 in flight and 6
      // answered, only 4 is kept and 6 is not even checked.
      page.stoppedInFlight = true;
      return true;
    }
    last = e["seq"].get<int64_t>();
    page.entries.push_back(e);
  }
  return true;
}

bool ReadTapePage(const json& body, std::optional<int64_t> askedTape, int64_t from, TapePage& page,
                  std::string& error) {
  page = TapePage{};
  if (!body.is_object() || !body.contains("entries") || !body["entries"].is_array())
    return error = "no list of tape entries", false;
  if (!Whole(body, "journal", 1, kMaxMs, true, error) ||
      !Whole(body, "tape", 1, kMaxName, false, error) ||
      !Whole(body, "tapeCount", 0, 65535, false, error) ||
      !Whole(body, "next", 1, 65535, true, error))
    return false;
  page.journal = WholeOr(body, "journal", 0);
  page.tape = body["tape"].get<int64_t>();
  page.count = body["tapeCount"].get<int64_t>();
  const json none = json::array();
  // Accepts a list closedTapes, or a single closedTape wrapped into a one-item list; with neither
  // there is none.
  const json& closed = body.contains("closedTapes")  ? body["closedTapes"]
                       : body.contains("closedTape") ? json::array({body["closedTape"]})
                                                     : none;
  if (!closed.is_array()) return error = "closedTapes is not a list", false;
  for (const json& c : closed) {
    if (!c.is_object() || !Whole(c, "tape", 1, kMaxName, false, error) ||
        !Whole(c, "lastCount", 0, 65535, true, error))
      return error = "a closed tape: " + error, false;
    ClosedTape t{c["tape"].get<int64_t>(), std::nullopt};
    if (c.contains("lastCount") && !c["lastCount"].is_null())
      t.lastCount = c["lastCount"].get<int64_t>();
    page.closed.push_back(t);
  }
  // An answer about another tape than the one asked for means the asked one was closed, so entries
  // start at 1. Asked for tape 7 from 40: if tape 7 answers, entries must be 40, 41 and so on; if
  // tape 8 answers, 1, 2 and so on.
  int64_t number = askedTape && *askedTape != page.tape ? 1 : from;
  for (const json& e : body["entries"]) {
    if (!TapeEntry(e, number, error)) return error = "tape entry: " + error, false;
    page.entries.push_back(e);
    ++number;
  }
  // number now sits one past the last entry. Three entries from 40 leave 43, so 42 must not exceed
  // tapeCount. With no entries the check is on from - 1.
  if (number - 1 > page.count) return error = "more entries than the tape's count", false;
  if (body.contains("next") && !body["next"].is_null()) {
    page.next = body["next"].get<int64_t>();
    // next must point just past the last entry given, and a page with no entries cannot have one.
    if (*page.next != number || page.entries.empty())
      return error = "the next entry is not the one after those given", false;
  }
  return true;
}

std::string EntryIdentity(const json& e) {
  // Missing fields are written as null. The object's keys are kept sorted, so the text is the same
  // whatever order the service sent. number, section and kindName take no part.
  json id = json::object();
  for (const char* k :
       {"kind", "cashier", "hour", "minute", "amount", "flag0", "flag1", "flagLast"})
    id[k] = e.contains(k) ? e[k] : json(nullptr);
  return id.dump();
}

}  // namespace varnolo::collect
