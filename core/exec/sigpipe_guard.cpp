/*
 * Keeps SIGPIPE blocked in the calling thread for the guard's lifetime and restores the thread's
 * mask afterwards. The constructor notes whether one was already pending, and the destructor uses
 * that to decide whether to consume one.
 */
#include "core/exec/sigpipe_guard.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace brendolax::exec {

namespace {

sigset_t SigpipeSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

bool SigpipePending() {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

SigpipeGuard::SigpipeGuard() : was_pending_(SigpipePending()) {
  const sigset_t set = SigpipeSet();
  pthread_sigmask(SIG_BLOCK, &set, &old_mask_);
}

SigpipeGuard::~SigpipeGuard() {
  // A SIGPIPE pending from before belongs to somebody else and is left alone.
  if (!was_pending_ && SigpipePending()) {
    const sigset_t set = SigpipeSet();
    // A zero timeout makes sigtimedwait poll instead of block.
    const timespec now{};
    while (sigtimedwait(&set, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

}  // namespace brendolax::exec
