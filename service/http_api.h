// The service's HTTP interface: the routes under /v1, the bearer token and
// the role each one needs, the rate and size limits, the status page and the
// metrics, and a log line for every request.
#pragma once

#include <string>

#include "access_guard.h"
#include "document_desk.h"
#include "http_server.h"
#include "journal.h"
#include "metrics.h"
#include "register_session.h"
#include "register_worker.h"

namespace varnolo::service {

struct ApiSettings {
  Tokens tokens;
  client::Target target;
  double requestsPerSecond = 50;  // per client address
  double requestBurst = 100;
  const char* version = "";
  std::string scheme = "http";  // "https" with a certificate
  std::string address;          // HOST:PORT listened on
};

class HttpApi {
 public:
  HttpApi(RegisterWorker& worker, DocumentDesk& desk, Journal& journal, Metrics& metrics,
          ApiSettings settings);
  // Every request, on the server's thread: answered at once, or queued for
  // the register and answered from its worker.
  void Handle(const HttpRequest& req, const Respond& respond);
  // After an answer went out.
  void Answered(const HttpRequest& req, const HttpResponse& res, double seconds);
  // The address listened on, once the server has it.
  void SetAddress(std::string address);

 private:
  std::optional<Reply> Guard(const HttpRequest& req);
  void Document(const std::string& path, const HttpRequest& req, const Respond& respond);
  void OnWorker(const Respond& respond, RegisterWorker::Job job);
  void Totals(const HttpRequest& req, const Respond& respond);
  void Tape(const HttpRequest& req, const Respond& respond);
  Reply JournalPage(const HttpRequest& req);
  std::string ServerUrl(const HttpRequest& req) const;

  RegisterWorker& worker_;
  DocumentDesk& desk_;
  Journal& journal_;
  Metrics& metrics_;
  ApiSettings settings_;
  RateLimiter limiter_;
};

// How an answer goes out: status, JSON body, Retry-After.
HttpResponse ToResponse(const Reply& reply);

}  // namespace varnolo::service
