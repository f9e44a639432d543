// brendolax-cli run as a process by the tests, and the fake of the service beside it as a process
// of its own at the LOCAL environment's address.
#pragma once

#include <map>
#include <memory>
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

// Every entry below `root` with its kind, size and permission bits, to see that a run changed
// nothing; links are listed, not followed.
std::map<std::string, std::string> TreeOf(const std::string& root);

// The runner of the fake; ends with this object.
class LocalFakeService {
 public:
  LocalFakeService();
  ~LocalFakeService();
  // Sends one line and gives the runner's answer.
  std::string Ask(const std::string& line);

 private:
  std::string ReadLine();

  exec::Cmd cmd_;
  std::shared_ptr<exec::Pipe> in_;
  std::shared_ptr<exec::Pipe> out_;
  std::string buffered_;
};

}  // namespace brendolax::cli::testing
