/*
 * Decides who a request comes from and how often a client may ask. SameSecret and BearerMatches
 * compare an Authorization header with a configured token, and Authenticate runs both token
 * comparisons to find the role. NeededRole maps a method and path to the least role required.
 * RateLimiter keeps one token bucket per client under a mutex, refilled from an injectable clock.
 */
#include "access_guard.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>

#include <sys/stat.h>

#include "document_requests.h"

namespace varnolo::service {

bool SameSecret(const std::string& a, const std::string& b) {
  const size_t n = std::max(a.size(), b.size());
  // A length mismatch alone fails even when the padded bytes agree: "abc" against "abc\0" pads to
  // equal bytes yet differs.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff = static_cast<unsigned char>(diff | (x ^ y));
  }
  return diff == 0;
}

bool BearerMatches(const std::string& authorization, const std::string& token) {
  static const std::string kScheme = "Bearer ";
  // The scheme's name is case-insensitive.
  if (authorization.size() < kScheme.size() ||
      !std::equal(kScheme.begin(), kScheme.end(), authorization.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
      }))
    return false;  // no bearer token at all: nothing about the token to learn
  return SameSecret(authorization.substr(kScheme.size()), token);
}

std::optional<Role> Authenticate(const std::string& authorization, const Tokens& tokens) {
  const bool supervisor = BearerMatches(authorization, tokens.supervisor);
  // Skipped only when no cashier token is configured, which no header can change. A header
  // matching both tokens yields the supervisor.
  const bool cashier = !tokens.cashier.empty() && BearerMatches(authorization, tokens.cashier);
  if (supervisor) return Role::kSupervisor;
  if (cashier) return Role::kCashier;
  return std::nullopt;
}

std::optional<Role> NeededRole(const std::string& method, const std::string& path) {
  const bool reading = method == "GET" || method == "HEAD";
  // Only GET and HEAD reach the open pages; a POST to / needs a token.
  if (reading && (path == "/" || path == "/status.json" || path == "/metrics")) return std::nullopt;
  static const std::string kV1 = "/v1/";
  if (path.compare(0, kV1.size(), kV1) != 0) return Role::kCashier;
  const std::string rest = path.substr(kV1.size());
  if (method == "POST") {
    // A POST to a document path takes that document's role. Any other POST under /v1/ falls
    // through to cashier.
    for (const DocumentPath& d : DocumentPaths())
      if (d.path == rest) return d.role;
  }
  if (reading && (rest == "tape" || rest == "journal")) return Role::kSupervisor;
  return Role::kCashier;  // status, totals, the interface's description; 404 for the rest
}

RateLimiter::RateLimiter(double perSecond, double burst, Clock now)
    : perSecond_(perSecond), burst_(burst), now_(std::move(now)) {}

double RateLimiter::SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool RateLimiter::Allow(const std::string& client, int* retryAfterS) {
  const double now = now_();
  std::lock_guard<std::mutex> lock(mutex_);
  // Clearing hands every client a full bucket again.
  if (buckets_.size() > 10000) buckets_.clear();  // a flood of addresses must not grow it for ever
  auto [it, fresh] = buckets_.try_emplace(client, Bucket{burst_, now});
  Bucket& b = it->second;
  if (!fresh) {
    // Refills by the time elapsed, capped at burst. With perSecond 2, burst 5 and 0.5 tokens left
    // one second ago, the bucket now holds 2.5.
    b.tokens = std::min(burst_, b.tokens + (now - b.at) * perSecond_);
    b.at = now;
  }
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return true;
  }
  if (retryAfterS != nullptr)
    *retryAfterS = std::max(1, static_cast<int>(std::ceil((1 - b.tokens) / perSecond_)));
  return false;
}

}  // namespace varnolo::service
