// The varnolo tool run against a varnolo-sim of its own: its exit code, its
// standard output apart from its standard error, and the simulator's paper
// log and trace for what the register really did.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/sim_process.h"
#include "support/text_files.h"

namespace varnolo::test {

struct CliRun {
  int exit = -1;
  std::string out;  // standard output
  std::string err;  // standard error
  nlohmann::json Json() const { return nlohmann::json::parse(out); }
};

// The rest of the line that starts with `label` and blanks: "cash in   100.00".
inline std::string LineValue(const std::string& text, const std::string& label) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(label + " ", 0) != 0) continue;
    const size_t at = line.find_first_not_of(' ', label.size());
    return at == std::string::npos ? "" : line.substr(at);
  }
  return "(no line " + label + ")";
}

class CliAgainstSim {
 public:
  explicit CliAgainstSim(std::vector<std::string> simArgs)
      : sim_(SimProcess::WithRecords(std::move(simArgs))) {}

  std::string Command(const std::string& args) const {
    return environment_ + std::string(VARNOLO_CLI_PATH) + " --port '" +
           (port_.empty() ? sim_.link() : port_) + "' " + args;
  }
  // The tool reaches the register by this name from now on (a device server's).
  void UsePort(const std::string& port) { port_ = port; }
  // The tool's byte trace, in the simulator's folder.
  void TraceTheLibrary() { environment_ += "env VARNOLO_TRACE=" + LibraryTracePath() + " "; }
  std::string LibraryTracePath() const { return sim_.File("library-trace.txt"); }
  // A tool that has not ended after `seconds` is stopped and exits 124.
  void LimitTime(int seconds) { environment_ += "timeout " + std::to_string(seconds) + " "; }
  CliRun Run(const std::string& args) const {
    CliRun r;
    const std::string errFile = sim_.File("stderr.txt");
    std::string out;
    r.exit = RunCommand("{ " + Command(args) + " 2>" + errFile + "; }", &out);
    r.out = out;
    r.err = ReadText(errFile);
    return r;
  }
  // Starts the tool, sends it `signal` once `ready` holds (polled, for at
  // most 20 s), and waits for it to end.
  CliRun RunAndSignal(const std::string& args, int signal,
                      const std::function<bool()>& ready) const {
    return RunAndAct(args, ready, [signal](pid_t tool) { kill(tool, signal); });
  }
  // Starts the tool, does `act` (given the tool's pid) once `ready` holds
  // (polled, for at most 20 s), and waits for the tool to end.
  CliRun RunAndAct(const std::string& args, const std::function<bool()>& ready,
                   const std::function<void(pid_t)>& act) const {
    const std::string outFile = sim_.File("stdout.txt"), errFile = sim_.File("stderr.txt");
    const pid_t pid = StartChild({"/bin/sh", "-c", "exec " + Command(args) + " 2>" + errFile},
                                 sim_.dir(), outFile, ChildErrors::kShared);
    WaitFor(ready);
    act(pid);
    CliRun r;
    r.exit = WaitChild(pid);
    r.out = ReadText(outFile);
    r.err = ReadText(errFile);
    return r;
  }
  std::string Paper() const { return ReadText(sim_.File("paper.txt")); }
  std::string Trace() const { return ReadText(sim_.File("trace.txt")); }
  const SimProcess& sim() const { return sim_; }

 private:
  SimProcess sim_;
  std::string port_;
  std::string environment_;
};

}  // namespace varnolo::test
