// varnolo-service: the register on the network. One thread owns the
// register's session; HTTP clients queue their requests for it, and every
// document goes through the journal under its idempotency key.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "document_desk.h"
#include "tape_look.h"
#include "event_log.h"
#include "http_api.h"
#include "http_server.h"
#include "journal.h"
#include "metrics.h"
#include "register_session.h"
#include "register_worker.h"
#include "systemd_notify.h"

namespace {

using namespace varnolo;
using namespace varnolo::service;

// Splits at the last colon, so "[::1]:8700" gives host "::1" and port 8700, and ":8700" is refused
// for lack of a host.
bool SplitListen(const std::string& listen, std::string& host, int& port) {
  const size_t colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = listen.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  const std::string digits = listen.substr(colon + 1);
  // At most five digits keeps stoi from overflowing; 99999 still fails the range check below. Port
  // 0 passes.
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  port = std::stoi(digits);
  return port <= 65535;
}

bool ReadWhole(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // An empty file counts as unreadable, so an empty certificate or key stops the start.
  return !text.empty();
}

// Each connection is a descriptor: as many as asked for, within what the
// system allows this process.
void RaiseOpenFileLimit(rlim_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted) return;
  // Only the soft limit is raised, and never past the hard one; a failing setrlimit is ignored,
  // leaving the old limit.
  limit.rlim_cur = std::min(wanted, limit.rlim_max);
  setrlimit(RLIMIT_NOFILE, &limit);
}

// A refusal to start: logged, and the exit status 2.
int Refuse(const std::string& message) {
  LogEvent(Level::kError, "start-refused", {{"message", message}});
  return 2;
}

std::vector<std::string> DocumentKinds() {
  std::vector<std::string> kinds;
  for (const DocumentPath& d : DocumentPaths()) kinds.emplace_back(d.rule->kind);
  return kinds;
}

// A log line and the metrics' counts for each document run or settled.
void Observe(DocumentDesk& desk, Metrics& metrics) {
  desk.OnDocument([&metrics](const DocumentEvent& e) {
    // Documents settled after a restart get their own count, so they do not count twice as new
    // documents.
    if (e.settledAfterRestart) {
      metrics.CountSettled(e.outcome);
    } else {
      metrics.CountDocument(e.kind, e.outcome);
    }
    if (e.journalFailed) metrics.CountJournalFailure();
    auto maybe = [](const auto& v) {
      return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
    };
    nlohmann::ordered_json fields{{"key", e.key},
                                  {"kind", e.kind},
                                  {"result", maybe(e.result)},
                                  {"registered", maybe(e.registered)},
                                  {"outcome", e.outcome},
                                  {"status", e.httpStatus}};
    if (e.settledAfterRestart) fields["settledBy"] = "restart";
    // A journal failure logs as an error and an unknown outcome as a warning; anything else logs
    // as info.
    LogEvent(e.journalFailed          ? Level::kError
             : e.outcome == "unknown" ? Level::kWarning
                                      : Level::kInfo,
             "document", fields);
  });
}

// While systemd keeps a watchdog: a sign of life at half its period, as long
// as the register's worker comes round its loop, runs a request or opens the
// session (each bounded by the library's timeouts and the documents' run
// times).
class Watchdog {
 public:
  Watchdog(RegisterWorker& worker, uint64_t periodUs) : worker_(worker), periodUs_(periodUs) {
    // A period of 0 starts no thread, so no sign of life is ever sent.
    if (periodUs_ > 0) thread_ = std::thread([this] { Run(); });
  }
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Set under the lock, so the wait's predicate sees it and Run returns at once rather than
      // after half a period.
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run() {
    const auto half = std::chrono::microseconds(periodUs_ / 2);
    const auto stall = std::chrono::seconds(30);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, half, [this] { return stop_; })) {
      const WorkerStatus s = worker_.Status();
      // A worker that is idle and has not come round for 30 s gets no sign of life, so a stall
      // shows to systemd's watchdog.
      if (s.busy || s.opening || std::chrono::steady_clock::now() - s.lastTurn < stall)
        NotifySystemd("WATCHDOG=1");
    }
  }
  RegisterWorker& worker_;
  uint64_t periodUs_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"varnolo-service: the fiscal register on the network"};
  client::Target target;
  std::string listen = "127.0.0.1:8700", journalPath = "varnolo-journal.sqlite", tokenFile,
              cashierTokenFile, tlsCert, tlsKey;
  size_t queueLimit = 32;
  unsigned maxConnections = 1000, maxPerClient = 64;
  app.add_option(
         "--register-port", target.port,
         "the register's port: COM1, COM2, a device path, tcp://HOST:PORT or rfc2217://HOST:PORT")
      ->required();
  app.add_option("--register-number", target.registerNumber, "the register's number on the line")
      ->capture_default_str();
  app.add_option("--listen", listen, "HOST:PORT to listen on (port 0: any free one)")
      ->capture_default_str();
  app.add_option("--journal", journalPath, "the journal (SQLite) file")->capture_default_str();
  app.add_option("--token-file", tokenFile,
                 "the file holding the supervisor's bearer token (everything)")
      ->required();
  app.add_option("--cashier-token-file", cashierTokenFile,
                 "the file holding a cashier's bearer token (the till's documents, the X "
                 "report, status and totals)");
  auto* cert = app.add_option("--tls-cert", tlsCert, "the certificate (PEM): HTTPS only");
  auto* key = app.add_option("--tls-key", tlsKey, "the certificate's private key (PEM)");
  cert->needs(key);
  key->needs(cert);
  app.add_option("--queue", queueLimit, "requests that may wait for the register")
      ->check(CLI::Range(1, 1000))
      ->capture_default_str();
  app.add_option("--max-connections", maxConnections, "connections held at once, in all")
      ->check(CLI::Range(16, 100000))
      ->capture_default_str();
  app.add_option("--max-connections-per-client", maxPerClient,
                 "connections held at once from one client address")
      ->check(CLI::Range(1, 100000))
      ->capture_default_str();
  app.set_version_flag("--version", "varnolo-service " VARNOLO_VERSION);
  CLI11_PARSE(app, argc, argv);

  std::string host, error;
  int port = 0;
  // Each refusal exits with status 2 before any thread is started.
  if (!SplitListen(listen, host, port)) return Refuse("--listen " + listen + " is not HOST:PORT");
  Tokens tokens;
  if (!ReadTokenFile(tokenFile, tokens.supervisor, error)) return Refuse(error);
  if (!cashierTokenFile.empty()) {
    if (!ReadTokenFile(cashierTokenFile, tokens.cashier, error)) return Refuse(error);
    // With no cashier file, only the supervisor's token is set.
    if (SameSecret(tokens.cashier, tokens.supervisor))
      return Refuse("the cashier's token is the supervisor's: give each role its own");
  }
  HttpServerSettings http;
  if (!tlsCert.empty()) {
    if (!ReadWhole(tlsCert, http.certificatePem) || !ReadWhole(tlsKey, http.keyPem))
      return Refuse("the certificate " + tlsCert + " or its key " + tlsKey + " cannot be read");
  }
  std::unique_ptr<Journal> journal = Journal::Open(journalPath, error);
  if (!journal) return Refuse(error);

  // SIGTERM and SIGINT are taken by a thread of their own; every other
  // thread, started after this, keeps them blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  // Blocked before any thread exists, so each thread started later inherits the mask and only
  // sigwait below receives these signals.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A write to a socket whose peer has gone then fails with an error rather than ending the
  // process.
  signal(SIGPIPE, SIG_IGN);

  Metrics metrics(DocumentKinds());
  DocumentDesk desk(*journal, client::LibraryTapeWitness(), WallClockMs, [] {
    int32_t code = 0;
    return ReadFirstEntryFingerprint(code);
  });
  Observe(desk, metrics);
  RegisterWorker::Settings workerSettings;
  workerSettings.target = target;
  workerSettings.queueLimit = queueLimit;
  // Ready for systemd once the first session is open and what a crash left
  // in flight is settled.
  std::atomic<bool> ready{false};
  workerSettings.onSessionOpen = [&desk, &ready] {
    // READY is held back until what a crash left in flight has been settled; a failed settling
    // returns false.
    if (!desk.SettleInFlight()) return false;
    // exchange makes READY go out once, even when the session is opened again.
    if (!ready.exchange(true)) NotifySystemd("READY=1\nSTATUS=the register answers");
    return true;
  };
  // A device path is the library's COM1, set here before any thread runs, so
  // that the worker never touches the environment.
  std::string portError;
  // Picked before the worker exists; a port it cannot use stops the start here.
  const std::optional<client::Target> selected = client::SelectPort(target, &portError);
  if (!selected) return Refuse("--register-port: " + portError);
  workerSettings.target = *selected;
  workerSettings.portName = target.port;
  RegisterWorker worker(workerSettings);

  ApiSettings api;
  api.tokens = tokens;
  api.target = target;
  api.version = VARNOLO_VERSION;
  api.scheme = tlsCert.empty() ? "http" : "https";
  HttpApi routes(worker, desk, *journal, metrics, api);

  // Asks for 64 descriptors more than the connection cap, before the server starts taking
  // connections.
  RaiseOpenFileLimit(maxConnections + 64);
  http.host = host;
  http.port = port;
  http.maxConnections = maxConnections;
  http.maxConnectionsPerClient = maxPerClient;
  std::unique_ptr<HttpServer> server = HttpServer::Start(
      http,
      [&routes](const HttpRequest& req, const Respond& respond) { routes.Handle(req, respond); },
      [&routes](const HttpRequest& req, const HttpResponse& res, double seconds) {
        routes.Answered(req, res, seconds);
      },
      error);
  if (!server) return Refuse(error);
  // An IPv6 host goes in brackets, and the port is the one actually bound, which differs from the
  // one asked for when that was 0.
  const std::string address = (host.find(':') != std::string::npos ? "[" + host + "]" : host) +
                              ":" + std::to_string(server->port());
  routes.SetAddress(address);
  NotifySystemd("STATUS=waiting for register " + std::to_string(target.registerNumber) + " on " +
                target.port);
  worker.Start();
  LogEvent(Level::kInfo, "listening",
           {{"address", address},
            {"scheme", api.scheme},
            {"roles", tokens.cashier.empty() ? "supervisor" : "supervisor, cashier"}});
  Watchdog watchdog(worker, WatchdogPeriodUs());

  int signal = 0;
  sigwait(&stopSignals, &signal);
  NotifySystemd("STOPPING=1");
  LogEvent(Level::kInfo, "stopping",
           {{"signal", signal},
            {"message", "the document in hand is finished, the queued ones answered 503"}});
  // The worker stops first, so each request handed to the handler has its answer before the
  // server, which requires that, closes its connections.
  worker.Stop();  // finishes the request in hand; the queued ones get 503
  server->Stop();
  LogEvent(Level::kInfo, "stopped");
  return 0;
}
