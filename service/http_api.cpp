/*
 * Routes HTTP requests for the register service. Guard first checks the per-client rate, then the
 * bearer token and the role a route needs, before any route work is done. Status, metrics, the API
 * description and the journal page are answered at once on the server's thread. Totals, the tape
 * and documents are queued as jobs on the RegisterWorker, whose callback responds when the job
 * returns. Documents also pass an idempotency check: when the desk holds a reply for the key and
 * the canonical request, that reply is sent instead of queuing the job. Answered writes one log
 * line per finished request and feeds the metrics.
 */
#include "http_api.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>

#include "api_limits.h"
#include "event_log.h"
#include "openapi.h"
#include "register_json.h"
#include "status_page.h"
#include "status_report.h"
#include "tape_look.h"
#include "varnolo.h"

namespace varnolo::service {

using nlohmann::json;

namespace {

// A key is 1 to 200 printable ASCII characters.
bool KeyIsValid(const std::string& key) {
  // Bytes are compared as char, so a non-ASCII byte is negative here and is refused along with
  // blanks and control characters.
  return !key.empty() && key.size() <= kMaxKeyBytes &&
         std::all_of(key.begin(), key.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// A whole number from a query parameter, within [low, high].
bool QueryNumber(const HttpRequest& req, const char* name, int64_t low, int64_t high,
                 std::optional<int64_t>& out, std::string& error) {
  // An absent parameter is not an error: out stays empty and the caller applies its default.
  const std::optional<std::string> text = req.Query(name);
  if (!text) return true;
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
  // The whole text must be the number. from_chars takes no leading blank or plus sign, and in
  // "12abc" the parse stops early, so end falls short of the text's end.
  if (ec != std::errc() || end != text->data() + text->size() || v < low || v > high) {
    error = std::string("\"") + name + "\" must be a whole number from " + std::to_string(low) +
            " to " + std::to_string(high);
    return false;
  }
  out = v;
  return true;
}

HttpResponse NoStore(HttpResponse res) {
  res.headers.emplace_back("Cache-Control", "no-store");
  return res;
}

}  // namespace

HttpResponse ToResponse(const Reply& reply) {
  HttpResponse res;
  res.status = reply.status;
  if (reply.retryAfterS > 0)
    res.headers.emplace_back("Retry-After", std::to_string(reply.retryAfterS));
  // Any body with a replayed key, whatever its value, gets this header.
  if (reply.body.contains("replayed")) res.headers.emplace_back("Idempotent-Replayed", "true");
  if (reply.status == 401) res.headers.emplace_back("WWW-Authenticate", "Bearer");
  // Invalid UTF-8 in the body is written with replacement characters, not thrown.
  res.body = reply.body.dump(-1, ' ', false, json::error_handler_t::replace);
  return res;
}

// limiter_ is built from settings_, which is declared before it and so already holds the moved
// settings.
HttpApi::HttpApi(RegisterWorker& worker, DocumentDesk& desk, Journal& journal, Metrics& metrics,
                 ApiSettings settings)
    : worker_(worker),
      desk_(desk),
      journal_(journal),
      metrics_(metrics),
      settings_(std::move(settings)),
      limiter_(settings_.requestsPerSecond, settings_.requestBurst) {}

void HttpApi::SetAddress(std::string address) { settings_.address = std::move(address); }

// The rate first, so that a flood costs nothing more; then the token and
// the role the request needs.
std::optional<Reply> HttpApi::Guard(const HttpRequest& req) {
  int retryAfter = 1;
  if (!limiter_.Allow(req.client, &retryAfter))
    return ErrorReply(429, "too many requests", retryAfter);
  const std::optional<Role> needed = NeededRole(req.method, req.path);
  // A route that needs no role is open: the rate limit still applies, but no token is asked for.
  if (!needed) return std::nullopt;
  const std::optional<Role> role =
      Authenticate(req.Header("authorization").value_or(""), settings_.tokens);
  if (!role) return ErrorReply(401, "a valid bearer token is needed");
  // This is the only role pairing refused here; any role other than a cashier's passes.
  if (*role == Role::kCashier && *needed == Role::kSupervisor) {
    Reply reply = ErrorReply(
        403, req.method + " " + req.path + " needs the supervisor's token; a cashier's may not");
    reply.body["role"] = RoleName(*needed);
    return reply;
  }
  return std::nullopt;
}

// One line per request: never a header, so never a token, and never a body.
// A refusal's line says why.
void HttpApi::Answered(const HttpRequest& req, const HttpResponse& res, double seconds) {
  metrics_.ObserveRequest(seconds);
  nlohmann::ordered_json fields{{"method", req.method},
                                {"path", req.path},
                                {"status", res.status},
                                {"ms", static_cast<int64_t>(seconds * 1000 + 0.5)},
                                {"client", req.client}};
  if (res.status >= 400) {
    // Error bodies are parsed again to copy their error or message into the line; a body that is
    // not JSON adds nothing.
    const json body = json::parse(res.body, nullptr, false);
    if (body.is_object() && body.contains("error")) {
      fields["error"] = body["error"];
    } else if (body.is_object() && body.contains("message")) {
      fields["error"] = body["message"];
    }
  }
  LogEvent(res.status >= 500   ? Level::kError
           : res.status >= 400 ? Level::kWarning
                               : Level::kInfo,
           "request", fields);
}

// Where the client reached the service: the Host it named when that is a
// plain host and port, else the address listened on.
std::string HttpApi::ServerUrl(const HttpRequest& req) const {
  const std::string host = req.Header("host").value_or("");
  // Any other character, such as a slash, a space or @, makes the Host unusable, and the listening
  // address is used instead.
  const bool plain =
      !host.empty() && host.size() <= 255 && std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == ':' || c == '-' ||
               c == '[' || c == ']';
      });
  return settings_.scheme + "://" + (plain ? host : settings_.address);
}

void HttpApi::OnWorker(const Respond& respond, RegisterWorker::Job job) {
  // respond is copied into the callback so that it is still valid when the worker answers later.
  if (!worker_.Submit(std::move(job), [respond](Reply reply) { respond(ToResponse(reply)); })) {
    // A refused submit gets 503, with Retry-After 5 while the worker is stopping and 1 when the
    // queue is full.
    const bool stopping = worker_.Status().state == LineState::kStopping;
    respond(ToResponse(ErrorReply(503, stopping ? "the service is stopping" : "the queue is full",
                                  stopping ? 5 : 1)));
  }
}

void HttpApi::Document(const std::string& path, const HttpRequest& req, const Respond& respond) {
  auto refuse = [&](int status, const std::string& message) {
    respond(ToResponse(ErrorReply(status, message)));
  };
  // The checks run cheapest first: key header, key form, JSON body, then the document's fields.
  // Each failure answers at once without touching the register.
  const std::optional<std::string> key = req.Header("idempotency-key");
  if (!key) return refuse(400, "a document request needs an Idempotency-Key header");
  if (!KeyIsValid(*key))
    return refuse(400,
                  "the Idempotency-Key must be 1 to 200 printable ASCII characters without blanks");
  // An empty body stays null, which OnlyKeys accepts only for a document with no fields.
  json body = nullptr;
  if (!req.body.empty()) {
    body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) return refuse(400, "the body is not JSON");
  }
  // Shared so that the queued job owns the parsed request after this handler has returned.
  auto doc = std::make_shared<DocumentRequest>();
  std::string error;
  if (!ParseDocumentRequest(path, body, *doc, error)) return refuse(422, error);
  // Replay is asked with both the key and this canonical form of kind and body; a reply it returns
  // is sent as it is, and nothing is queued.
  const std::string canonical = CanonicalRequest(std::string(doc->rule->kind), body);
  if (std::optional<Reply> stored = desk_.Replay(*key, canonical))
    return respond(ToResponse(*stored));
  OnWorker(respond, [this, key = *key, canonical, doc] { return desk_.Run(key, canonical, *doc); });
}

void HttpApi::Totals(const HttpRequest& req, const Respond& respond) {
  std::optional<int64_t> cashier, section;
  std::string error;
  if (!QueryNumber(req, "cashier", 1, 8, cashier, error) ||
      !QueryNumber(req, "section", 1, 16, section, error))
    return respond(ToResponse(ErrorReply(422, error)));
  if (cashier && section)
    return respond(ToResponse(ErrorReply(422, "give cashier or section, not both")));
  // With neither parameter, index is 0 and byCashier 0. cashier=3 gives index 3 with byCashier 1,
  // and section=5 gives index 5 with byCashier 0.
  const uint32_t index = static_cast<uint32_t>(cashier ? *cashier : section ? *section : 0);
  const int32_t byCashier = cashier ? 1 : 0;
  OnWorker(respond, [index, byCashier] {
    TradeTotals t{};
    TradeCounters n{};
    const int32_t code = CRGetTradeResults(&t, &n, index, byCashier);
    // Totals go into the body only when the call returns CR_OK.
    return ResultReply(code, code == CR_OK ? client::TotalsJson(t, n) : json::object());
  });
}

void HttpApi::Tape(const HttpRequest& req, const Respond& respond) {
  std::optional<int64_t> tape, from, to;
  std::string error;
  if (!QueryNumber(req, "tape", 1, INT64_MAX, tape, error) ||
      !QueryNumber(req, "from", 1, 65535, from, error) ||
      !QueryNumber(req, "to", 1, 65535, to, error))
    return respond(ToResponse(ErrorReply(422, error)));
  OnWorker(respond, [this, tape, from, to] {
    uint16_t count = 0;
    // count is the number of entries on the current tape. The job stops at the first failing
    // library call and reports its code.
    int32_t code = CRGetNumOfShoppings(&count);
    if (code != CR_OK) return ResultReply(code);
    // The first entry tells this tape from one closed and filled again while
    // the service was not looking.
    std::optional<std::string> firstEntry;
    if (count > 0) {
      // The fingerprint's result code comes back through code.
      firstEntry = ReadFirstEntryFingerprint(code);
      if (code != CR_OK) return ResultReply(code);
    }
    TapeSeen seen;
    // SeeTape matches the count and fingerprint against the journal to name the current tape in
    // seen.tape. A journal write failure is answered with 500.
    if (!journal_.SeeTape(count, firstEntry, WallClockMs(), seen))
      return ErrorReply(500, "the journal could not be written (" + journal_.lastError() + ")");
    json data{{"journal", journal_.id()},
              {"tape", seen.tape},
              {"tapeCount", count},
              {"entries", json::array()}};
    int32_t first = static_cast<int32_t>(from.value_or(1));
    if (tape && *tape != seen.tape) {
      // The tape asked for is gone, and any named after it but this one: say
      // what is known of each and start this one from its first entry.
      const std::optional<int64_t> closedCount = journal_.TapeCount(*tape);
      const json asked{{"tape", *tape},
                       {"lastCount", closedCount ? json(*closedCount) : json(nullptr)}};
      data["closedTape"] = asked;
      data["closedTapes"] = json::array({asked});
      for (const auto& [name, lastCount] : journal_.TapesBetween(*tape, seen.tape))
        data["closedTapes"].push_back({{"tape", name}, {"lastCount", lastCount}});
      // The requested from applies only to the tape it was meant for, so reading restarts at 1.
      first = 1;
    }
    // Example: count 40, from 10 and no to give last 40, which is then capped at first plus
    // kMaxTapeEntriesPerRequest minus 1.
    int32_t last = static_cast<int32_t>(std::min<int64_t>(to.value_or(count), count));
    last = std::min(last, first + kMaxTapeEntriesPerRequest - 1);
    // When first is past last, nothing is read, code keeps its earlier CR_OK and entries stays
    // empty.
    if (first <= last) {
      code = client::ReadTapeRange(first, static_cast<uint32_t>(last),
                                   [&](const client::TapeRow& row) {
                                     data["entries"].push_back(client::TapeRowJson(row));
                                     return true;
                                   });
    }
    // next appears only when entries were read and more remain after last.
    if (last < count && first <= last) data["next"] = last + 1;
    return ResultReply(code, data);
  });
}

// Answered on the server's thread from the journal alone, without the worker. after defaults to 0
// and limit to 100.
Reply HttpApi::JournalPage(const HttpRequest& req) {
  std::optional<int64_t> after, limit;
  std::string error;
  if (!QueryNumber(req, "after", 0, INT64_MAX, after, error) ||
      !QueryNumber(req, "limit", 1, kMaxJournalEntriesPerRequest, limit, error))
    return ErrorReply(422, error);
  json entries = json::array();
  for (const JournalEntry& e :
       journal_.Since(after.value_or(0), static_cast<size_t>(limit.value_or(100))))
    entries.push_back(JournalEntryJson(e, true));
  return Reply{200, json{{"journal", journal_.id()}, {"entries", entries}}, 0, 0};
}

void HttpApi::Handle(const HttpRequest& req, const Respond& respond) {
  // Guard runs before the size check, so an oversized body from a client without a valid token is
  // refused for the token.
  if (std::optional<Reply> refused = Guard(req)) return respond(ToResponse(*refused));
  if (req.bodyTooLarge)
    return respond(ToResponse(ErrorReply(413, "the request body is too large")));
  // HEAD is routed the same way as GET.
  const bool get = req.method == "GET" || req.method == "HEAD";
  const std::string& path = req.path;
  if (get && path == "/") {
    HttpResponse page;
    page.contentType = "text/html; charset=utf-8";
    page.body = kStatusPageHtml;
    page.headers.emplace_back("Content-Security-Policy",
                              "default-src 'none'; script-src 'unsafe-inline'; "
                              "style-src 'unsafe-inline'; connect-src 'self'");
    return respond(NoStore(std::move(page)));
  }
  if (get && (path == "/status.json" || path == "/v1/status")) {
    // The two status paths differ only in the open flag passed to StatusJson.
    const bool open = path == "/status.json";
    return respond(NoStore(ToResponse(
        Reply{200, StatusJson(worker_.Status(), settings_.target, journal_, open), 0, 0})));
  }
  if (get && path == "/metrics") {
    HttpResponse text;
    text.contentType = "text/plain; version=0.0.4; charset=utf-8";
    text.body = metrics_.Text(worker_.Status());
    return respond(NoStore(std::move(text)));
  }
  if (get && path == "/v1/openapi.json")
    return respond(
        ToResponse(Reply{200, OpenApiDocument(settings_.version, ServerUrl(req)), 0, 0}));
  if (get && path == "/v1/totals") return Totals(req, respond);
  if (get && path == "/v1/tape") return Tape(req, respond);
  if (get && path == "/v1/journal") return respond(ToResponse(JournalPage(req)));
  static const std::string kV1 = "/v1/";
  // Only paths from the document table are handled here. A POST to a GET route such as /v1/totals
  // falls through to 404, not 405.
  if (path.compare(0, kV1.size(), kV1) == 0) {
    const std::string rest = path.substr(kV1.size());
    for (const DocumentPath& d : DocumentPaths()) {
      if (d.path != rest) continue;
      if (req.method != "POST")
        return respond(ToResponse(ErrorReply(405, "a document is asked for with POST")));
      return Document(rest, req, respond);
    }
  }
  respond(ToResponse(ErrorReply(404, "no such endpoint")));
}

}  // namespace varnolo::service
