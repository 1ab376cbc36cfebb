/*
 * Performs one authenticated GET against a register's service and turns the outcome into a
 * ServiceAnswer that is ok only for a 200 whose body parses as a JSON object. Each client owns one
 * curl handle, which Get reuses for every call. Get sets all options anew on each call, caps the
 * body through Append and lets the stop flag end a read through Progress. Its error sentences name
 * the URL.
 */
#include "service_client.h"

#include <curl/curl.h>

#include "service_pages.h"

#include <mutex>

namespace varnolo::collect {
namespace {

constexpr size_t kMaxAnswerBytes = 64u << 20;  // a page of 100 documents is far less

size_t Append(char* data, size_t size, size_t count, void* out) {
  auto* body = static_cast<std::string*>(out);
  const size_t n = size * count;
  // Returning fewer bytes than were handed over makes curl abort, so curl_easy_perform fails and
  // Get reports it like any transfer error. The check comes before the append, so the body never
  // grows past 64 MiB.
  if (body->size() + n > kMaxAnswerBytes) return 0;  // ends the transfer
  body->append(data, n);
  return n;
}

// The byte counts are ignored. A client built without a stop flag (null) never ends a read early.
int Progress(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* flag = static_cast<const std::atomic<bool>*>(stop);
  return flag != nullptr && flag->load() ? 1 : 0;  // nonzero ends the transfer
}

void InitCurlOnce() {
  static std::once_flag once;
  // curl_global_init must run once before any handle is made; call_once keeps concurrent
  // constructors from racing on it.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A 100-byte HTML body gives its first 60 bytes in quotes, control bytes turned to spaces so the
// sentence stays on one line, followed by an ellipsis.
std::string Excerpt(const std::string& body) {
  std::string s = body.substr(0, 60);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return "\"" + s + (body.size() > 60 ? "…" : "") + "\"";
}

}  // namespace

ServiceClient::ServiceClient(const RegisterSource& source, std::string token,
                             const std::atomic<bool>* stop)
    : source_(source), authorization_("Authorization: Bearer " + token), stop_(stop) {
  InitCurlOnce();
  // Null when curl cannot make a handle; Get then answers "out of memory" without trying.
  curl_ = curl_easy_init();
}

ServiceClient::~ServiceClient() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

ServiceAnswer ServiceClient::Get(const std::string& pathAndQuery, long timeoutMs) {
  ServiceAnswer a;
  CURL* c = static_cast<CURL*>(curl_);
  if (c == nullptr) return a.error = "out of memory", a;
  const std::string url = source_.url + pathAndQuery;
  std::string body;
  curl_slist* headers = curl_slist_append(nullptr, authorization_.c_str());
  headers = curl_slist_append(headers, "Accept: application/json");
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  // Redirects are not followed, so a 3xx answer falls to the status checks below.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 3000L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, stop_);
  if (!source_.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, source_.caFile.c_str());
  const CURLcode code = curl_easy_perform(c);
  curl_slist_free_all(headers);
  if (code != CURLE_OK) {
    // The service's address, not the page: one reason while the store is down.
    a.error = "cannot read " + source_.url + ": " + curl_easy_strerror(code);
    return a;
  }
  // Reached only with a complete answer, so httpStatus stays 0 on every transfer failure.
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  a.httpStatus = static_cast<int>(status);
  const std::optional<nlohmann::json> parsed = ParseAnswer(body);
  // The token refusals come before the body check, so they get their own sentence whatever the
  // body holds.
  if (status == 401) {
    a.error = url + " refused the token in " + source_.tokenFile + " (401): is it this service's?";
    return a;
  }
  if (status == 403) {
    a.error = url + " refused the token in " + source_.tokenFile +
              " (403): the collector needs the supervisor's token, not a cashier's";
    return a;
  }
  if (!parsed || !parsed->is_object()) {
    a.error = url + " answered " + std::to_string(status) +
              " with something that is not the service's JSON: " + Excerpt(body);
    return a;
  }
  a.body = *parsed;
  // The reason comes from "error", else "message". When that is not a string the sentence says "no
  // reason given".
  if (status != 200) {
    const nlohmann::json& why = a.body.contains("error") ? a.body["error"] : a.body["message"];
    a.error = url + " answered " + std::to_string(status) + ": " +
              (why.is_string() ? why.get<std::string>() : std::string("no reason given"));
    return a;
  }
  a.ok = true;
  return a;
}

}  // namespace varnolo::collect
