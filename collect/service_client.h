// Reads a register's service over HTTP(S) with its supervisor token: one
// connection kept open between calls, bounded waits, and a sentence a head
// office can act on when the answer is not the service's JSON.
#pragma once

#include <atomic>
#include <nlohmann/json.hpp>
#include <string>

#include "registers_file.h"

namespace varnolo::collect {

struct ServiceAnswer {
  bool ok = false;     // 200 with a JSON object
  int httpStatus = 0;  // 0: no answer at all
  nlohmann::json body;
  std::string error;  // why not ok, naming the URL
};

class ServiceClient {
 public:
  // `token` is the service's supervisor token, read by the caller; a read
  // under way ends when `stop` turns true.
  ServiceClient(const RegisterSource& source, std::string token,
                const std::atomic<bool>* stop = nullptr);
  ~ServiceClient();
  ServiceClient(const ServiceClient&) = delete;
  ServiceClient& operator=(const ServiceClient&) = delete;

  // GET of `pathAndQuery` ("/v1/journal?after=3"). The answer must come
  // within `timeoutMs`, the connection within 3 s.
  ServiceAnswer Get(const std::string& pathAndQuery, long timeoutMs);

 private:
  RegisterSource source_;
  std::string authorization_;
  const std::atomic<bool>* stop_;
  void* curl_;
};

}  // namespace varnolo::collect
