// A started child process: spawned from an argument vector without a shell, signalled
// only while it has not been reaped, and always reaped.
//
// The child's pid stays reserved until it is reaped, so the process waits for the exit
// without reaping, then reaps under the lock that Kill takes: a kill can never reach
// another process that was given the same pid.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base/error.h"

namespace brendolax::exec {

// The final state of a child.
class ProcessState {
 public:
  explicit ProcessState(int wait_status) : status_(wait_status) {}

  // True when the child exited with status 0.
  bool Success() const;
  // The exit status, or -1 when a signal ended the child.
  int ExitCode() const;
  // "exit status 3", "signal: killed".
  std::string String() const;

 private:
  int status_;
};

// The detail of the error of a child that did not succeed; `stderr_text` holds its
// error output when the command captured it for the caller (Cmd::Output).
struct ExitError {
  ProcessState state;
  std::string stderr_text;
};

// The error for a child that did not succeed, with an ExitError detail.
base::Error ExitErrorOf(ProcessState state, std::string stderr_text = "");

// The failure of starting a program that is not found on the search path.
const base::Error& ErrNotFound();

struct SpawnSpec {
  // Searched on PATH when it holds no "/".
  std::string path;
  // argv, the program's own name first.
  std::vector<std::string> args;
  std::vector<std::string> env;
  // The descriptors the child gets as 0, 1 and 2; -1 gives it /dev/null.
  int stdio[3] = {-1, -1, -1};
};

class Process {
 public:
  // Starts the child. Besides its standard streams it inherits no descriptor, and it
  // starts with an empty signal mask and the default action for SIGPIPE.
  static base::Result<std::unique_ptr<Process>> Spawn(const SpawnSpec& spec);

  // Kills a child that has not been reaped yet and reaps it.
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }

  // SIGKILL; fails once the child has been reaped.
  base::Result<> Kill();

  // Blocks until the child ends and reaps it; later calls give the same state.
  ProcessState Wait();

 private:
  explicit Process(pid_t pid) : pid_(pid) {}

  const pid_t pid_;
  std::mutex wait_mu_;  // one waiter at a time
  std::mutex mu_;       // guards state_; held by Kill and while reaping
  std::optional<ProcessState> state_;
};

}  // namespace brendolax::exec
