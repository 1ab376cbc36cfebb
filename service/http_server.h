// The service's HTTP server: one thread and epoll for every connection, so a
// client that sends its request slowly, or holds a connection open, costs a
// socket and never a thread. Connections are capped in total and per client
// address; a connection quiet for a few seconds before its headers are in,
// or for longer after, is closed. An answer may come later from any
// thread: the connection waits without holding anything but its socket.
// With a certificate it speaks HTTPS only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varnolo::service {

struct HttpRequest {
  std::string method;
  std::string path;                            // decoded, without the query
  std::map<std::string, std::string> headers;  // names in lower case
  std::map<std::string, std::string> query;
  std::string body;
  std::string client;         // the peer's address
  bool bodyTooLarge = false;  // the body was over the limit and is not kept

  std::optional<std::string> Header(const std::string& lowerCaseName) const;
  std::optional<std::string> Query(const std::string& name) const;
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Gives a request its answer; called once, from any thread.
using Respond = std::function<void(HttpResponse)>;
using HttpHandler = std::function<void(const HttpRequest&, Respond)>;
// After an answer went out (or its client left): for the log and the metrics.
using HttpAnswered = std::function<void(const HttpRequest&, const HttpResponse&, double seconds)>;

struct HttpServerSettings {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free one
  size_t maxBodyBytes = 64 * 1024;
  unsigned maxConnections = 1000;
  unsigned maxConnectionsPerClient = 64;
  unsigned headerSeconds = 5;          // quiet allowed before the headers are in
  unsigned idleSeconds = 30;           // quiet time allowed once they are in
  std::string certificatePem, keyPem;  // both: HTTPS only
};

class HttpServer {
 public:
  // Listening and serving on a thread of its own; nothing with a reason when
  // the address cannot be had or the certificate cannot be used.
  static std::unique_ptr<HttpServer> Start(const HttpServerSettings& settings, HttpHandler handler,
                                           HttpAnswered answered, std::string& error);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const { return port_; }
  // Closes the listening socket and every connection. Every request handed
  // to the handler must have been answered first.
  void Stop();

  struct Impl;

 private:
  HttpServer() = default;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace varnolo::service
