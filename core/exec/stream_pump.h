// The thread that feeds a child's standard input from a text and collects its output
// and error output into texts while the child runs, so that neither side blocks on a
// full pipe.
//
// It ends when every stream has reached its end, or at once when aborted (the child
// was killed and a process it left behind may still hold a pipe open). A child that
// stops reading its input is no failure: the rest of the input is dropped.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/error.h"
#include "core/exec/unique_fd.h"

namespace brendolax::exec {

class StreamPump {
 public:
  struct Stream {
    UniqueFd fd;
    // Written to a write end; ignored for a read end.
    std::string input;
    // Collects what a read end gives; nullptr for a write end.
    std::string* output = nullptr;
  };

  // Starts the thread; the texts behind `output` must outlive Finish.
  static base::Result<std::unique_ptr<StreamPump>> Start(std::vector<Stream> streams);

  // Aborts and joins.
  ~StreamPump();
  StreamPump(const StreamPump&) = delete;
  StreamPump& operator=(const StreamPump&) = delete;

  // Makes the thread stop at once; safe from any thread and more than once.
  void Abort();
  // Waits for the thread and releases its descriptors; the first failure, if any.
  base::Result<> Finish();

 private:
  StreamPump(std::vector<Stream> streams, UniqueFd abort_fd);
  void Run();

  std::vector<Stream> streams_;
  // An eventfd that the thread polls besides the streams; closed by Finish, under
  // abort_mu_ so that a late Abort never writes to a reused descriptor number.
  std::mutex abort_mu_;
  UniqueFd abort_fd_;
  std::optional<base::Error> failure_;
  std::thread thread_;
};

}  // namespace brendolax::exec
