#include "core/db/repo/repo_lock.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "core/base/stop.h"

namespace brendolax::db {

namespace {

// A failing lock call means a broken invariant (unlock without lock, a destroyed lock):
// going on would let writers and readers overlap.
void Check(int rc, const char* what) {
  if (rc != 0) base::StopProgram(std::string("repository lock: ") + what + ": " + strerror(rc));
}

}  // namespace

RepoLock::RepoLock() {
  pthread_rwlockattr_t attr;
  Check(pthread_rwlockattr_init(&attr), "attributes");
  // glibc's default (and std::shared_mutex) lets readers overtake a waiting writer.
  Check(pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP),
        "writer preference");
  Check(pthread_rwlock_init(&lock_, &attr), "init");
  pthread_rwlockattr_destroy(&attr);
}

RepoLock::~RepoLock() { pthread_rwlock_destroy(&lock_); }

void RepoLock::lock() { Check(pthread_rwlock_wrlock(&lock_), "write lock"); }

bool RepoLock::try_lock() {
  const int rc = pthread_rwlock_trywrlock(&lock_);
  if (rc == EBUSY) return false;
  Check(rc, "try write lock");
  return true;
}

void RepoLock::unlock() { Check(pthread_rwlock_unlock(&lock_), "unlock"); }

void RepoLock::lock_shared() { Check(pthread_rwlock_rdlock(&lock_), "read lock"); }

bool RepoLock::try_lock_shared() {
  const int rc = pthread_rwlock_tryrdlock(&lock_);
  if (rc == EBUSY) return false;
  Check(rc, "try read lock");
  return true;
}

void RepoLock::unlock_shared() { Check(pthread_rwlock_unlock(&lock_), "unlock"); }

}  // namespace brendolax::db
