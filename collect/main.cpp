// varnolo-collect: every register of a chain into one PostgreSQL database.
//
//   varnolo-collect --database CONNINFO --registers FILE [--once]
//
// Exit status: 0 done (or stopped by SIGTERM), 1 a register or the database
// could not be read or written with --once, 2 bad input.
#include <pthread.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "register_collector.h"
#include "register_loop.h"
#include "registers_file.h"
#include "schema.h"
#include "token_file.h"

using namespace varnolo::collect;

namespace {

// Every collector thread reports through here; the static mutex keeps lines from different threads
// from interleaving.
void Say(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  std::cerr << "varnolo-collect: " << line << std::endl;
}

std::string DefaultName() {
  char host[256] = {};
  // The last byte is never written by gethostname and stays zero, so the name is always
  // terminated. On failure the name falls back to "collector", and the pid tells apart several
  // collectors on one host.
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  return std::string(host[0] != '\0' ? host : "collector") + ":" + std::to_string(getpid());
}

// Connects, brings the schema up to date and lists the registers; until it
// succeeds or stop is requested, or just once with `once`.
bool PrepareDatabase(const std::string& conninfo, const std::vector<RegisterSource>& registers,
                     bool once, StopSignal& stop) {
  // The last error reported: a failure that repeats unchanged is logged once, and readiness is
  // announced only after some failure was.
  std::string said;
  uint32_t pauseMs = 0;
  for (;;) {
    std::string error;
    std::unique_ptr<PgConnection> db = PgConnection::Open(conninfo, "varnolo-collect", error);
    if (!db) error = "the database cannot be reached: " + error;
    if (db && Migrate(*db, error) && DeclareRegisters(*db, registers, error)) {
      if (!said.empty()) Say("the database is ready");
      return true;
    }
    if (db) error = "the database's schema varnolo cannot be prepared: " + error;
    // With --once the first failure is final and is reported without the retry note.
    if (once) return Say(error), false;
    if (error != said) Say(error + "; trying again");
    said = error;
    // Each pause is derived from the previous one by RetryPauseMs, starting from zero.
    pauseMs = RetryPauseMs(pauseMs);
    // A stop during the pause ends without a database; main then exits 0.
    if (stop.WaitFor(pauseMs)) return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"varnolo-collect: every register's documents and control tape into PostgreSQL"};
  std::string conninfo, registersFile, name = DefaultName();
  bool once = false;
  LoopSettings settings;
  app.add_option("--database", conninfo,
                 "libpq connection string, e.g. \"host=/run/postgresql dbname=shop\"")
      ->required();
  app.add_option("--registers", registersFile,
                 "file with one line per register: NAME URL TOKEN-FILE [CA-FILE]")
      ->required();
  app.add_flag("--once", once, "collect what is there now and exit");
  app.add_option("--interval", settings.intervalMs, "ms between reads of a journal")
      ->capture_default_str()
      ->check(CLI::Range(50, 60000));
  app.add_option("--tape-interval", settings.tapeIntervalMs,
                 "ms between reads of a control tape (each entry costs the register an exchange)")
      ->capture_default_str()
      ->check(CLI::Range(100, 3600000));
  app.add_option("--name", name, "this collector's name, as varnolo.registers shows it")
      ->capture_default_str();
  app.set_version_flag("--version", "varnolo-collect " VARNOLO_VERSION);
  CLI11_PARSE(app, argc, argv);

  std::vector<RegisterSource> registers;
  std::string error;
  // Bad input exits 2: an unreadable registers file, token file or CA file. All of these are
  // checked before any thread starts.
  if (!ReadRegisters(registersFile, registers, error)) return Say(error), 2;
  std::vector<std::string> tokens;
  for (const RegisterSource& r : registers) {
    std::string token;
    if (!varnolo::client::ReadTokenFile(r.tokenFile, token, error))
      return Say(r.name + ": " + error), 2;
    if (!r.caFile.empty() && access(r.caFile.c_str(), R_OK) != 0)
      return Say(r.name + ": cannot read the CA file " + r.caFile), 2;
    // tokens stays index-aligned with registers, because each collector is built from tokens[i]
    // together with registers[i].
    tokens.push_back(token);
  }

  // SIGTERM and SIGINT are taken by one thread, which asks everything to stop.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // SIGUSR2 is only ever sent by finish, to wake the waiter when the program ends on its own.
  sigaddset(&signals, SIGUSR2);
  // Blocked before any thread is created, so every thread inherits the mask and these signals are
  // received only through sigwait.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  StopSignal stop;
  std::atomic<bool> ending{false};
  std::thread signalWaiter([&] {
    for (;;) {
      int taken = 0;
      sigwait(&signals, &taken);
      // SIGTERM or SIGINT only asks for a stop; the waiter goes on waiting until finish sets
      // ending and sends SIGUSR2.
      if (taken == SIGTERM || taken == SIGINT) stop.Request();
      if (ending.load()) return;  // SIGUSR2 from finish(): the program is ending on its own
    }
  });
  // Every return after the waiter starts goes through finish: destroying a joinable std::thread
  // would terminate the program.
  auto finish = [&](int status) {
    ending = true;
    pthread_kill(signalWaiter.native_handle(), SIGUSR2);
    signalWaiter.join();
    return status;
  };

  // A stop requested while the database was being prepared counts as done, with status 0.
  if (!PrepareDatabase(conninfo, registers, once, stop)) return finish(stop.Requested() ? 0 : 1);

  std::vector<std::unique_ptr<RegisterCollector>> collectors;
  for (size_t i = 0; i < registers.size(); ++i)
    collectors.push_back(
        std::make_unique<RegisterCollector>(registers[i], tokens[i], conninfo, name, stop.flag()));
  std::vector<std::thread> threads;
  // char rather than bool, because each thread writes its own element and std::vector<bool> packs
  // its elements into shared bits.
  std::vector<char> done(collectors.size(), 0);
  for (size_t i = 0; i < collectors.size(); ++i) {
    threads.emplace_back([&, i] {
      if (once) {
        // With --once, a failed collection makes the exit status 1; a continuous run counts as
        // done when it returns.
        done[i] = CollectOnce(*collectors[i], stop, Say) ? 1 : 0;
      } else {
        RunRegister(*collectors[i], settings, stop, Say);
        done[i] = 1;
      }
    });
  }
  if (!once) Say("collecting " + std::to_string(collectors.size()) + " registers as " + name);
  for (std::thread& t : threads) t.join();
  // Any thread not done makes the status 1.
  for (char d : done)
    if (!d) return finish(1);
  return finish(0);
}
