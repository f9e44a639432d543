// The program's end of a child's standard input, output or error, handed out by
// Cmd::StdinPipe and its siblings and shared with the command, which closes it once
// the child has been waited for. Reads must be done before Wait is called.
#pragma once

#include <atomic>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/exec/unique_fd.h"

namespace brendolax::exec {

// The failure of an operation on a closed pipe.
const base::Error& ErrClosedPipe();

class Pipe {
 public:
  explicit Pipe(UniqueFd fd) : fd_(fd.Release()) {}
  ~Pipe() { Close(); }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  // Up to buf.size() bytes; 0 once the writer has closed its end.
  base::Result<size_t> Read(std::span<char> buf);
  // Everything until the writer closes its end.
  base::Result<std::string> ReadAll();
  // All of `data`; a reader that has gone gives an error, never a SIGPIPE.
  base::Result<> Write(std::string_view data);
  // Closing the input pipe tells the child that its input has ended. Later calls and
  // the command's own close do nothing.
  void Close();

 private:
  std::atomic<int> fd_;
};

}  // namespace brendolax::exec
