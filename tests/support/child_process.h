// How every test starts and stops a program of its own: in a folder of its
// own, dying with the test, holding none of the test's files open.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace varnolo::test {

// Where a child's standard error goes: with its standard output, or to the
// test's own.
enum class ChildErrors { kWithOutput, kShared };

// Starts args[0] with its arguments in `dir`, standard output to
// `outputPath` (emptied first, or added to with `append`), standard error as
// `errors` says; throws when it cannot be started.
pid_t StartChild(const std::vector<std::string>& args, const std::string& dir,
                 const std::string& outputPath, ChildErrors errors = ChildErrors::kWithOutput,
                 bool append = false);

// Sends `signal` and waits; the exit status as waitpid gives it.
int StopChild(pid_t pid, int signal);

// Waits for the child to end by itself; its exit code, or -1 when a signal
// ended it.
int WaitChild(pid_t pid);

// True while the process has not ended (it is reaped when it has).
bool ChildRunning(pid_t pid);

// A fresh temporary folder, e.g. MakeTempDir("varnolo-sim").
std::string MakeTempDir(const std::string& prefix);

}  // namespace varnolo::test
