/*
 * Runs an HTTP or HTTPS server on libmicrohttpd's internal epoll thread and hands each request to
 * the handler. The request arrives as an HttpRequest with lower-cased header names, query
 * parameters, the peer address and a body capped at maxBodyBytes. A request's state lives in an
 * Exchange shared between the connection and the handler's Respond callback, so the handler may
 * answer at once or later from another thread. A connection waiting for a late answer is suspended
 * and resumed when the answer arrives. When a request ends, the answered callback gets the
 * request, its response and the elapsed time. Start resolves the address and checks the
 * certificate before starting the daemon.
 */
#include "http_server.h"

#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <mutex>

namespace varnolo::service {

// The name must be given in lower case, since Collect lowers every header name as it is stored.
std::optional<std::string> HttpRequest::Header(const std::string& lowerCaseName) const {
  const auto it = headers.find(lowerCaseName);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> HttpRequest::Query(const std::string& name) const {
  const auto it = query.find(name);
  if (it == query.end()) return std::nullopt;
  return it->second;
}

// daemon stays null until Start succeeds, and is null again after Stop.
struct HttpServer::Impl {
  HttpServerSettings settings;
  HttpHandler handler;
  HttpAnswered answered;
  MHD_Daemon* daemon = nullptr;
};

namespace {

using Clock = std::chrono::steady_clock;

// One request on a connection, from its headers to its answer. The handler's
// Respond keeps it alive, so an answer that comes late finds it.
struct Exchange {
  MHD_Connection* connection = nullptr;
  HttpRequest request;
  Clock::time_point start = Clock::now();
  // Guards handed, suspended and response between the server thread and whichever thread calls
  // Respond.
  std::mutex mutex;
  bool handed = false;     // the handler has it
  bool suspended = false;  // the connection waits for the answer
  std::optional<HttpResponse> response;
};
using ExchangeHolder = std::shared_ptr<Exchange>;

// When a header is repeated, its first value is kept, since emplace does not overwrite.
MHD_Result Collect(void* map, MHD_ValueKind, const char* key, const char* value) {
  if (key == nullptr) return MHD_YES;
  std::string name(key);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static_cast<std::map<std::string, std::string>*>(map)->emplace(std::move(name),
                                                                 value != nullptr ? value : "");
  return MHD_YES;
}

// Query names keep their case; a parameter given twice keeps its first value.
MHD_Result CollectQuery(void* map, MHD_ValueKind, const char* key, const char* value) {
  if (key != nullptr)
    static_cast<std::map<std::string, std::string>*>(map)->emplace(key,
                                                                   value != nullptr ? value : "");
  return MHD_YES;
}

// Empty when the peer address is unavailable or of a family other than IPv4 or IPv6.
std::string PeerAddress(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info == nullptr || info->client_addr == nullptr) return "";
  char text[INET6_ADDRSTRLEN] = "";
  const sockaddr* address = info->client_addr;
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
              sizeof text);
  }
  return text;
}

// The body is copied into the library's response, so answer may be released once this returns; the
// local response reference is dropped after queuing.
MHD_Result Queue(MHD_Connection* connection, const HttpResponse& answer) {
  MHD_Response* response = MHD_create_response_from_buffer(
      answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
  for (const auto& [name, value] : answer.headers)
    MHD_add_response_header(response, name.c_str(), value.c_str());
  const MHD_Result queued =
      MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
  MHD_destroy_response(response);
  return queued;
}

MHD_Result Access(void* cls, MHD_Connection* connection, const char* url, const char* method,
                  const char*, const char* uploadData, size_t* uploadSize, void** context) {
  auto* server = static_cast<HttpServer::Impl*>(cls);
  // The library calls Access once when the headers are in, then once per chunk of body, then once
  // with no data; context carries the Exchange across those calls.
  if (*context == nullptr) {
    // The headers are in: from now on the connection may be quiet longer.
    auto holder = new ExchangeHolder(std::make_shared<Exchange>());
    Exchange& x = **holder;
    x.connection = connection;
    x.request.method = method;
    x.request.path = url;
    x.request.client = PeerAddress(connection);
    MHD_get_connection_values(connection, MHD_HEADER_KIND, Collect, &x.request.headers);
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, CollectQuery, &x.request.query);
    MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT,
                              server->settings.idleSeconds);
    *context = holder;
    return MHD_YES;
  }
  ExchangeHolder exchange = *static_cast<ExchangeHolder*>(*context);
  Exchange& x = *exchange;
  if (*uploadSize > 0) {
    if (!x.request.bodyTooLarge) {
      // Example with maxBodyBytes 1000: chunks of 600 and 600 make 1200, so bodyTooLarge is set,
      // the first 600 bytes are dropped and later chunks are ignored.
      if (x.request.body.size() + *uploadSize > server->settings.maxBodyBytes) {
        x.request.bodyTooLarge = true;  // read on, keep nothing
        x.request.body.clear();
        x.request.body.shrink_to_fit();
      } else {
        x.request.body.append(uploadData, *uploadSize);
      }
    }
    *uploadSize = 0;
    return MHD_YES;
  }
  std::unique_lock<std::mutex> lock(x.mutex);
  if (!x.handed) {
    x.handed = true;
    // The lock is released around the handler so that a Respond called inside it can take the
    // mutex without deadlocking.
    lock.unlock();
    server->handler(x.request, [exchange](HttpResponse answer) {
      std::lock_guard<std::mutex> guard(exchange->mutex);
      // A second answer is ignored.
      if (exchange->response) return;  // answered once only
      exchange->response = std::move(answer);
      // Resuming makes the library call Access again, which finds response set and queues it.
      if (exchange->suspended) {
        exchange->suspended = false;
        MHD_resume_connection(exchange->connection);
      }
    });
    lock.lock();
  }
  // An answer given inside the handler is queued at once. Otherwise the connection is suspended
  // while this thread still holds the mutex, so a Respond from another thread sees suspended
  // already set.
  if (x.response) return Queue(connection, *x.response);
  x.suspended = true;
  MHD_suspend_connection(connection);
  return MHD_YES;
}

// Logs only requests that got an answer, then drops the connection's share; a Respond still held
// elsewhere keeps the Exchange alive.
void Completed(void* cls, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
  if (*context == nullptr) return;
  auto* holder = static_cast<ExchangeHolder*>(*context);
  *context = nullptr;
  auto* server = static_cast<HttpServer::Impl*>(cls);
  const Exchange& x = **holder;
  if (x.response && server->answered) {
    const double seconds = std::chrono::duration<double>(Clock::now() - x.start).count();
    server->answered(x.request, *x.response, seconds);
  }
  delete holder;
}

// The listening address; false when the host is no address of this machine's.
bool ListenAddress(const std::string& host, int port, sockaddr_storage& address) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  // Only the first address that getaddrinfo returns is used.
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 ||
      found == nullptr)
    return false;
  std::memcpy(&address, found->ai_addr, found->ai_addrlen);
  freeaddrinfo(found);
  return true;
}

// Whether the certificate and the key are PEM that belong together, asked of
// GnuTLS, which serves them: empty when they are, else why not.
std::string TlsProblem(const std::string& certificatePem, const std::string& keyPem) {
  // The credentials are loaded only to test the pair and are freed before returning.
  gnutls_certificate_credentials_t credentials = nullptr;
  if (gnutls_certificate_allocate_credentials(&credentials) != GNUTLS_E_SUCCESS)
    return "no memory for the certificate";
  gnutls_datum_t cert{reinterpret_cast<unsigned char*>(const_cast<char*>(certificatePem.data())),
                      static_cast<unsigned>(certificatePem.size())};
  gnutls_datum_t key{reinterpret_cast<unsigned char*>(const_cast<char*>(keyPem.data())),
                     static_cast<unsigned>(keyPem.size())};
  const int result =
      gnutls_certificate_set_x509_key_mem(credentials, &cert, &key, GNUTLS_X509_FMT_PEM);
  gnutls_certificate_free_credentials(credentials);
  return result < 0 ? gnutls_strerror(result) : "";
}

}  // namespace

std::unique_ptr<HttpServer> HttpServer::Start(const HttpServerSettings& settings,
                                              HttpHandler handler, HttpAnswered answered,
                                              std::string& error) {
  std::unique_ptr<HttpServer> server(new HttpServer());
  server->impl_ = std::make_unique<Impl>();
  Impl& impl = *server->impl_;
  impl.settings = settings;
  impl.handler = std::move(handler);
  impl.answered = std::move(answered);

  sockaddr_storage address{};
  if (!ListenAddress(settings.host, settings.port, address)) {
    error = "cannot listen on " + settings.host + ": no such address";
    return nullptr;
  }
  // An empty certificate means plain HTTP; the key is checked only when a certificate is given.
  const bool tls = !settings.certificatePem.empty();
  if (tls) {
    const std::string problem = TlsProblem(settings.certificatePem, settings.keyPem);
    if (!problem.empty()) {
      error = "the certificate and its key cannot be used: " + problem;
      return nullptr;
    }
  }
  // Suspend and resume must be allowed, or late answers could not be delivered.
  unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_TURBO;
  if (address.ss_family == AF_INET6) flags |= MHD_USE_IPv6;
  if (tls) flags |= MHD_USE_TLS;
  std::vector<MHD_OptionItem> options{
      {MHD_OPTION_CONNECTION_LIMIT, settings.maxConnections, nullptr},
      {MHD_OPTION_PER_IP_CONNECTION_LIMIT, settings.maxConnectionsPerClient, nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, settings.headerSeconds, nullptr},
      {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Completed), &impl},
      {MHD_OPTION_SOCK_ADDR, 0, &address}};
  if (tls) {
    options.push_back(
        {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(settings.certificatePem.c_str())});
    options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(settings.keyPem.c_str())});
  }
  options.push_back({MHD_OPTION_END, 0, nullptr});
  impl.daemon = MHD_start_daemon(flags, static_cast<uint16_t>(settings.port), nullptr, nullptr,
                                 &Access, &impl, MHD_OPTION_ARRAY, options.data(), MHD_OPTION_END);
  if (impl.daemon == nullptr) {
    error = "cannot listen on " + settings.host + ":" + std::to_string(settings.port);
    return nullptr;
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(impl.daemon, MHD_DAEMON_INFO_BIND_PORT);
  // The port the daemon actually bound, so a requested port of 0 reports the port that was chosen.
  server->port_ = info != nullptr ? info->port : settings.port;
  return server;
}

// Calling it again does nothing, since daemon is cleared after stopping.
void HttpServer::Stop() {
  if (impl_ && impl_->daemon != nullptr) {
    MHD_stop_daemon(impl_->daemon);
    impl_->daemon = nullptr;
  }
}

HttpServer::~HttpServer() { Stop(); }

}  // namespace varnolo::service
