// Writing into a pipe whose reader has gone without being killed by SIGPIPE.
//
// A write to such a pipe raises SIGPIPE in the writing thread, which by default ends
// the whole program. While a guard lives, SIGPIPE is blocked in its thread; a SIGPIPE
// that the guarded writes raised is taken off the thread's pending set before the old
// mask returns, so the write just fails with EPIPE. Nothing changes for other threads
// or for child processes.
#pragma once

#include <signal.h>

namespace brendolax::exec {

class SigpipeGuard {
 public:
  SigpipeGuard();
  ~SigpipeGuard();
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t old_mask_;
  bool was_pending_;
};

}  // namespace brendolax::exec
