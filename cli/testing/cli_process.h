// brendolax-cli run as a process by the tests, and the fake of the service beside it as a process
// of its own, which the LOCAL environment names while it runs.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/exec/cmd.h"

namespace brendolax::cli::testing {

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs brendolax-cli with `args` and no input.
CliResult RunCli(const std::vector<std::string>& args);

// The login form typed through a pseudo-terminal with these fields, then `args` (the data
// folder and the environment); the program's output after the form.
CliResult LoginThroughForm(const std::string& email, const std::string& password,
                           const std::string& code, const std::vector<std::string>& args);

// Every entry below `root` with its kind, size and permission bits, to see that a run changed
// nothing; links are listed, not followed.
std::map<std::string, std::string> TreeOf(const std::string& root);

// An environment variable of this process, and so of the programs it runs, for one scope.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(const char* name, const std::string& value);
  ~ScopedEnvironmentVariable();
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  const char* name_;
};

// The runner of the fake at a free port; the programs this process runs meanwhile find it
// as the LOCAL environment. Ends with this object.
class LocalFakeService {
 public:
  LocalFakeService();
  ~LocalFakeService();
  // Sends one line and gives the runner's answer.
  std::string Ask(const std::string& line);
  // "http://127.0.0.1:<port>", the LOCAL environment's address while this object lives.
  const std::string& base_url() const { return base_url_; }

 private:
  std::string ReadLine();

  exec::Cmd cmd_;
  std::shared_ptr<exec::Pipe> in_;
  std::shared_ptr<exec::Pipe> out_;
  std::string buffered_;
  std::string base_url_;
  std::optional<ScopedEnvironmentVariable> local_address_;
};

}  // namespace brendolax::cli::testing
