// Who may use the service, and how much: bearer tokens read from files and
// compared in constant time, the role each request needs, and a request rate
// per client address.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "role.h"
#include "token_file.h"

namespace varnolo::service {

// The service refuses to start with a secret everybody on the host can read.
using client::ReadTokenFile;

// The supervisor's token, and a cashier's (empty when the shop has none).
struct Tokens {
  std::string supervisor;
  std::string cashier;
};

// The role the Authorization header proves; nothing without a valid token.
// Both tokens are always compared, so the time says nothing about which.
std::optional<Role> Authenticate(const std::string& authorization, const Tokens& tokens);

// The least role a request needs; nothing for the open pages (the status
// page, its JSON and the metrics), which tell counts and never a document.
// A path the service does not know needs a token too, then answers 404.
std::optional<Role> NeededRole(const std::string& method, const std::string& path);

// Compares in time that depends only on the lengths, never on where the
// texts first differ.
bool SameSecret(const std::string& a, const std::string& b);

// "Bearer <token>" with the expected token.
bool BearerMatches(const std::string& authorization, const std::string& token);

// A token bucket per client address: `burst` requests at once, refilled at
// `perSecond`.
class RateLimiter {
 public:
  using Clock = std::function<double()>;  // seconds
  RateLimiter(double perSecond, double burst, Clock now = SteadySeconds);
  // False when the client must wait; then *retryAfterS says how long.
  bool Allow(const std::string& client, int* retryAfterS);
  static double SteadySeconds();

 private:
  struct Bucket {
    double tokens;
    double at;
  };
  double perSecond_, burst_;
  Clock now_;
  std::mutex mutex_;
  std::map<std::string, Bucket> buckets_;
};

}  // namespace varnolo::service
