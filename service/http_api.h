// The service's HTTP interface: the routes under /v1, the bearer token and
// the role each one needs, the rate and size limits, the status page and the
// metrics, and a log line for every request.
#pragma once

#include <httplib.h>

#include <string>

#include "access_guard.h"
#include "document_desk.h"
#include "journal.h"
#include "metrics.h"
#include "register_session.h"
#include "register_worker.h"

namespace varnolo::service {

struct ApiSettings {
  Tokens tokens;
  client::Target target;
  size_t maxBodyBytes = 64 * 1024;
  double requestsPerSecond = 50;  // per client address
  double requestBurst = 100;
  const char* version = "";
  std::string scheme = "http";  // "https" with a certificate
  std::string address;          // HOST:PORT listened on
};

class HttpApi {
 public:
  HttpApi(httplib::Server& server, RegisterWorker& worker, DocumentDesk& desk, Journal& journal,
          Metrics& metrics, ApiSettings settings);

 private:
  void Install();
  httplib::Server::HandlerResponse Guard(const httplib::Request& req, httplib::Response& res);
  void Document(const std::string& path, const httplib::Request& req, httplib::Response& res);
  void OnWorker(httplib::Response& res, RegisterWorker::Job job);
  void Log(const httplib::Request& req, const httplib::Response& res);
  std::string ServerUrl(const httplib::Request& req) const;

  httplib::Server& server_;
  RegisterWorker& worker_;
  DocumentDesk& desk_;
  Journal& journal_;
  Metrics& metrics_;
  ApiSettings settings_;
  RateLimiter limiter_;
};

// How an answer goes out: status, JSON body, Retry-After.
void Send(httplib::Response& res, const Reply& reply);

}  // namespace varnolo::service
