// One lazily computed value: filled by its filler on first use, served from memory
// afterwards, and filled again after Invalidate.
//
// Readers share a reader lock; the filler runs under the writer lock, so at most one
// filling runs at a time and every Get arriving meanwhile waits for its result. The
// filler must not call back into the same cache. A filler that returns no value leaves
// the cache unfilled, so the next Get tries again.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace brendolax::cache {

template <class T>
class ValueCache {
 public:
  using Filler = std::function<std::shared_ptr<const T>()>;

  explicit ValueCache(Filler filler) : filler_(std::move(filler)) {}

  std::shared_ptr<const T> Get() {
    {
      std::shared_lock lock(mutex_);
      if (value_) return value_;
    }
    std::unique_lock lock(mutex_);
    // Another caller may have filled it while this one waited for the writer lock.
    if (!value_) value_ = filler_();
    return value_;
  }

  // Fills the value now, whatever was there.
  void Refresh() {
    std::unique_lock lock(mutex_);
    value_ = filler_();
  }

  void Invalidate() {
    std::unique_lock lock(mutex_);
    value_.reset();
  }

 private:
  std::shared_ptr<const T> value_;
  std::shared_mutex mutex_;
  const Filler filler_;
};

}  // namespace brendolax::cache
