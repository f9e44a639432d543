// External programs run as child processes: the media tools and the system-information
// programs.
//
// A program is started from its path and an argument vector, never through a shell, so
// no argument is ever interpreted. Every pipe is close-on-exec and the child inherits
// only its standard streams. A child is always reaped: by Wait, or, for a started
// command that is never waited for, by killing it when the command goes.
//
// Operations that wait take a context: when it ends before the child does, the child
// is killed and reaped, its streams are abandoned, and the context's error is returned.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/exec/pipe.h"
#include "core/exec/process.h"

namespace brendolax::exec {

class Cmd {
 public:
  Cmd(std::string path, std::vector<std::string> args);
  Cmd(Cmd&&) = default;
  Cmd& operator=(Cmd&&) = default;

  // What to run; set before Start.
  std::string path;                             // searched on PATH when it holds no "/"
  std::vector<std::string> args;                // the program's own name first
  std::optional<std::vector<std::string>> env;  // unset: this process's environment
  // The child's input; unset (and no StdinPipe): /dev/null.
  std::optional<std::string> standard_input;
  // Where the child's output and error output are collected; both may name the same
  // text, which then gets them interleaved as written. Unset (and no pipe): /dev/null.
  // The texts must outlive Wait, or the command when it is never waited for.
  std::string* standard_output = nullptr;
  std::string* standard_error = nullptr;

  // The program's ends of pipes to the child's streams, for streaming; closed by Wait.
  base::Result<std::shared_ptr<Pipe>> StdinPipe();
  base::Result<std::shared_ptr<Pipe>> StdoutPipe();
  base::Result<std::shared_ptr<Pipe>> StderrPipe();

  base::Result<> Start();
  // Waits for the child and for its collected streams. A child that did not succeed
  // gives an error with an ExitError detail ("exit status 1", "signal: killed").
  base::Result<> Wait(const base::Context& ctx = base::Context::Background());
  // Start and Wait; an ended context refuses to start.
  base::Result<> Run(const base::Context& ctx = base::Context::Background());
  // Runs and gives the output; the error output, unless collected elsewhere, goes into
  // the ExitError of a failure.
  base::Result<std::string> Output(const base::Context& ctx = base::Context::Background());
  // Runs and gives output and error output together.
  base::Result<std::string> CombinedOutput(const base::Context& ctx = base::Context::Background());

  // Kills the started child; fails once it has been reaped.
  base::Result<> Kill();

  // The environment the child gets.
  std::vector<std::string> Environ() const;
  // The path and the arguments after the program's name, separated by blanks.
  std::string String() const;
  // The child's pid, 0 before Start.
  pid_t pid() const;
  // The final state, known after Wait.
  const std::optional<ProcessState>& process_state() const { return state_; }

 private:
  // A pipe handed out before Start: the child's end is given to it at Start.
  struct ChildPipe {
    UniqueFd child_end;
    std::shared_ptr<Pipe> parent_end;
  };
  struct Running;

  base::Result<std::shared_ptr<Pipe>> OpenPipe(int stream);
  std::string* OutputText(int stream) const;
  // Whether stream 0, 1 or 2 was given a text: the input, or one to collect into.
  bool HasText(int stream) const;
  // Whether it was given a text or a pipe.
  bool StreamSet(int stream) const;

  std::optional<ChildPipe> pipes_[3];
  // Shared with the callback that kills the child when a waiting context ends.
  std::shared_ptr<Running> running_;
  bool waited_ = false;
  std::optional<ProcessState> state_;
};

// A command for running `name` with `args`, nothing else set.
Cmd Command(std::string name, std::vector<std::string> args = {});

}  // namespace brendolax::exec
