/*
 * Forks and runs a test's helper program with its output sent to a file, then stops it, waits for
 * it or polls it by the pid that StartChild returns. StopChild and WaitChild reap the child
 * through waitpid, and ChildRunning reaps it once it has ended, so a pid is not passed again after
 * one of them has seen it end.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace varnolo::test {

pid_t StartChild(const std::vector<std::string>& args, const std::string& dir,
                 const std::string& outputPath, ChildErrors errors, bool append) {
  // execv takes non-const char pointers, so argv points into this copy of the strings.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Taken before fork so the child can tell whether the test had already gone before prctl took
  // effect.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // The child dies with the test, and holds none of the test's files open
    // (one left behind must not keep a build lock).
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A parent that died before prctl would never send the death signal, so the child quits at
    // once instead.
    if (getppid() != parent) _exit(127);
    // Closes every descriptor from 3 upward, leaving standard input, output and error.
    close_range(3, ~0u, 0);
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int out =
        open(outputPath.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
    if (out < 0) _exit(127);
    dup2(out, 1);
    if (errors == ChildErrors::kWithOutput) dup2(out, 2);
    close(out);
    execv(argv[0], argv.data());
    // Reached only when execv fails; every failure in the child exits with 127, which WaitChild
    // returns.
    _exit(127);
  }
  return pid;
}

int StopChild(pid_t pid, int signal) {
  if (pid <= 0) return -1;
  kill(pid, signal);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

int WaitChild(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ChildRunning(pid_t pid) {
  int status = 0;
  // WNOHANG gives 0 while the child lives, its pid when it has ended (and reaps it), and -1 on
  // error, which counts as not running.
  return pid > 0 && waitpid(pid, &status, WNOHANG) == 0;
}

std::string MakeTempDir(const std::string& prefix) {
  std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
  return tmpl;
}

}  // namespace varnolo::test
