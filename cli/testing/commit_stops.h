// brendolax-cli run with stop_at_commits.cpp loaded, which holds the program just before
// each transaction it commits to its library reaches the file and just after. At each such
// stop the whole process is stopped (SIGSTOP): its data folder is then what a kill at that
// moment would leave, and the test can take a copy of it before the run goes on.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/testing/cli_process.h"

namespace brendolax::cli::testing {

// Where a run stands still: just before its n-th commit or just after it.
struct CommitStop {
  bool after = false;
  int commit = 0;  // counted from 1

  // How many of the run's commits stand in the library.
  int Committed() const { return after ? commit : commit - 1; }
  std::string Name() const;  // "before commit 3"
};

class CommitStops {
 public:
  // Makes the folder of the pipes the stops go through.
  explicit CommitStops(const std::string& folder);
  // Lets a run still held go on.
  ~CommitStops();
  CommitStops(const CommitStops&) = delete;
  CommitStops& operator=(const CommitStops&) = delete;

  // Starts brendolax-cli (or the copy at `program`) with `args`, to stop at every commit.
  std::unique_ptr<RunningCli> Start(const std::string& program,
                                    const std::vector<std::string>& args) const;
  // Blocks until the run stands still at its next stop (at most a minute); nothing once the
  // run has ended.
  std::optional<CommitStop> Next(const RunningCli& run);
  // Lets the run go on from the stop Next gave.
  void Continue();

 private:
  std::optional<std::string> ReadLine(const RunningCli& run);

  std::string folder_;
  int stops_fd_ = -1;  // both opened for reading and writing: they never end
  int go_fd_ = -1;
  std::string buffered_;
  pid_t stopped_ = 0;
};

}  // namespace brendolax::cli::testing
