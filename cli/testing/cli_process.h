// brendolax-cli run as a process by the tests, and the fake of the service beside it as a process
// of its own, which the LOCAL environment names while it runs.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/exec/cmd.h"

namespace brendolax::cli::testing {

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

// The path of brendolax-cli as built.
std::string CliBinary();

// Runs brendolax-cli (or the copy at `program`) with `args` and no input.
CliResult RunCli(const std::vector<std::string>& args);
CliResult RunCli(const std::string& program, const std::vector<std::string>& args);

// brendolax-cli (or the copy at `program`) started with `args` and left running, for a
// run that the test kills or that overlaps with another one; its output is read as it
// comes. A run never waited for is killed when this goes.
class RunningCli {
 public:
  RunningCli(const std::string& program, const std::vector<std::string>& args);
  ~RunningCli();
  RunningCli(const RunningCli&) = delete;
  RunningCli& operator=(const RunningCli&) = delete;

  // Blocks until the program's standard output holds `text` (false when the program ends
  // first or a minute passes).
  bool WaitForOutput(const std::string& text);
  // Whether the program has ended by itself; it is reaped by Wait.
  bool Ended() const;
  // Ends the program with SIGKILL, wherever it is, and reaps it.
  void Kill();
  // Waits for the program's end.
  CliResult Wait();

 private:
  void ReadOutput();

  CliResult result_;
  std::mutex mu_;  // guards result_.out and done_
  std::condition_variable read_;
  bool done_ = false;
  exec::Cmd cmd_;
  std::shared_ptr<exec::Pipe> out_;
  std::thread reader_;
};

// The login form typed through a pseudo-terminal with these fields, then `args` (the data
// folder and the environment); the program's output after the form.
CliResult LoginThroughForm(const std::string& email, const std::string& password,
                           const std::string& code, const std::vector<std::string>& args);

// Every entry below `root` with its kind, size and permission bits, to see that a run changed
// nothing; links are listed, not followed.
std::map<std::string, std::string> TreeOf(const std::string& root);

// An environment variable of this process, and so of the programs it runs, for one scope; the
// value before it comes back at the scope's end.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(const char* name, const std::string& value);
  ~ScopedEnvironmentVariable();
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> before_;
};

// The runner of the fake at a free port; the programs this process runs meanwhile find it
// as the LOCAL environment. Ends with this object.
class LocalFakeService {
 public:
  LocalFakeService();
  ~LocalFakeService();
  // Sends one line and gives the runner's answer.
  std::string Ask(const std::string& line);
  // Ends the runner now, as ending its input does, and waits for it; its requests under way
  // lose their connections. Nothing can be asked after.
  void End();
  // "http://127.0.0.1:<port>", the LOCAL environment's address while this object lives.
  const std::string& base_url() const { return base_url_; }

 private:
  std::string ReadLine();

  exec::Cmd cmd_;
  std::shared_ptr<exec::Pipe> in_;
  std::shared_ptr<exec::Pipe> out_;
  std::string buffered_;
  bool ended_ = false;
  std::string base_url_;
  std::optional<ScopedEnvironmentVariable> local_address_;
};

}  // namespace brendolax::cli::testing
