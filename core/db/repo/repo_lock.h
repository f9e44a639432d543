// The repository's one reader/writer lock. A writer that waits keeps new readers out, so
// a steady stream of readers (grid pages, settings misses) cannot starve the sync
// engine's writes. The lock is not re-entrant: a thread that holds it in either mode
// and asks again may wait forever.
//
// Meets the SharedMutex requirements, for std::shared_lock and std::unique_lock.
#pragma once

#include <pthread.h>

namespace brendolax::db {

class RepoLock {
 public:
  RepoLock();
  ~RepoLock();
  RepoLock(const RepoLock&) = delete;
  RepoLock& operator=(const RepoLock&) = delete;

  void lock();
  bool try_lock();
  void unlock();
  void lock_shared();
  bool try_lock_shared();
  void unlock_shared();

 private:
  pthread_rwlock_t lock_;
};

}  // namespace brendolax::db
