// The one-slot lock that lets one push or pull of the sync service run at a time, across
// every thread of the process. Waiting for it respects the caller's context, so a
// cancelled sync never blocks on a running one. It is not re-entrant: an operation that
// holds it calls none of the locked operations.
#pragma once

#include <condition_variable>
#include <mutex>

#include "core/base/context.h"
#include "core/base/error.h"

namespace brendolax::sync {

class SyncLock {
 public:
  // Held until destroyed; moving hands the hold on.
  class Held {
   public:
    Held(Held&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    Held& operator=(Held&&) = delete;
    ~Held();

   private:
    friend class SyncLock;
    explicit Held(SyncLock* lock) : lock_(lock) {}
    SyncLock* lock_;
  };

  // Waits until the lock is free or the context ends; an ended context (also one found
  // ended right after taking the lock) returns its error without the lock.
  base::Result<Held> Acquire(const base::Context& ctx);

 private:
  void Release();

  std::mutex mu_;
  std::condition_variable free_;
  bool held_ = false;
};

}  // namespace brendolax::sync
