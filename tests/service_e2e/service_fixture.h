// varnolo-service run as a process against a varnolo-sim of its own, with an
// HTTP client, the service's log, and the simulator's paper log for what the
// register really printed.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/sim_process.h"
#include "support/text_files.h"

namespace varnolo::test {

inline const std::string kServiceToken = "test-token-7f3a9c2e1d";  // the supervisor's
inline const std::string kCashierToken = "till-token-4b81d06c5e";

struct HttpAnswer {
  int status = -1;  // -1: no answer (the connection failed or broke)
  nlohmann::json body;
  httplib::Headers headers;
};

class ServiceAgainstSim {
 public:
  explicit ServiceAgainstSim(std::vector<std::string> simArgs = {}, bool start = true)
      : sim_(SimProcess::WithRecords(std::move(simArgs), /*trace=*/false)) {
    WriteSecret(sim_.File("token"), kServiceToken);
    WriteSecret(sim_.File("cashier-token"), kCashierToken);
    registerPort_ = sim_.link();
    if (start) Start();
  }
  ~ServiceAgainstSim() { Stop(SIGKILL); }

  // Starts the service and waits until it listens and, when asked, until its
  // session is open.
  void Start(bool waitForSession = true) {
    const std::string log = sim_.File("service.log");
    const size_t logStart = ReadText(log).size();
    std::vector<std::string> args{VARNOLO_SERVICE_PATH,
                                  "--register-port",
                                  registerPort_,
                                  "--token-file",
                                  sim_.File("token"),
                                  "--cashier-token-file",
                                  sim_.File("cashier-token"),
                                  "--journal",
                                  sim_.File("journal.sqlite"),
                                  "--listen",
                                  "127.0.0.1:0"};
    args.insert(args.end(), serviceArgs_.begin(), serviceArgs_.end());
    pid_ = StartChild(args, sim_.dir(), log, ChildErrors::kWithOutput, /*append=*/true);
    static const std::regex listening(
        R"re("event":"listening","address":"127\.0\.0\.1:([0-9]+)")re");
    std::smatch m;
    WaitFor([&] {
      const std::string text = ReadText(log).substr(logStart);
      if (!std::regex_search(text, m, listening)) return false;
      port_ = std::stoi(m[1]);
      return true;
    });
    if (waitForSession) {
      WaitFor([&] {
        return Occurrences(ReadText(log).substr(logStart), R"("event":"session-open")") > 0;
      });
    }
  }
  // Sends the signal and waits for the process; its exit status.
  int Stop(int signal) {
    const int status = StopChild(pid_, signal);
    pid_ = -1;
    return status;
  }
  pid_t pid() const { return pid_; }
  // Options for the next Start.
  void SetServiceArgs(std::vector<std::string> args) { serviceArgs_ = std::move(args); }

  HttpAnswer Post(const std::string& path, const nlohmann::json& body, const std::string& key,
                  const std::string& token = kServiceToken) const {
    httplib::Headers headers;
    if (!key.empty()) headers.emplace("Idempotency-Key", key);
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    return Answer(Client().Post(path.c_str(), headers, body.is_null() ? "" : body.dump(),
                                "application/json"));
  }
  HttpAnswer Get(const std::string& path, const std::string& token = kServiceToken) const {
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    return Answer(Client().Get(path.c_str(), headers));
  }
  // The journal through the service, in journal order.
  nlohmann::json Journal() const { return Get("/v1/journal?limit=500").body["entries"]; }

  int port() const { return port_; }
  std::string Paper() const { return ReadText(sim_.File("paper.txt")); }
  std::string Log() const { return ReadText(sim_.File("service.log")); }
  const SimProcess& sim() const { return sim_; }
  void SetRegisterPort(const std::string& path) { registerPort_ = path; }

 private:
  // A token file only its owner may read, as the service demands.
  static void WriteSecret(const std::string& path, const std::string& token) {
    std::ofstream(path) << token << "\n";
    ::chmod(path.c_str(), 0600);
  }
  httplib::Client Client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(60, 0);
    c.set_tcp_nodelay(true);
    return c;
  }
  static HttpAnswer Answer(const httplib::Result& r) {
    HttpAnswer a;
    if (!r) return a;
    a.status = r->status;
    a.headers = r->headers;
    a.body = nlohmann::json::parse(r->body, nullptr, false);
    return a;
  }
  SimProcess sim_;
  std::string registerPort_;
  std::vector<std::string> serviceArgs_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A one-line receipt whose price tells it apart on the paper.
inline nlohmann::json Receipt(double price) {
  return nlohmann::json{{"lines", {{{"quantity", 1}, {"price", price}}}}};
}

}  // namespace varnolo::test
