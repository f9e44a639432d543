// A value guarded by a reader/writer lock: many readers or one writer.
#pragma once

#include <mutex>
#include <shared_mutex>

namespace brendolax::utils {

template <class T>
class SyncValue {
 public:
  explicit SyncValue(T initial = T{}) : value_(std::move(initial)) {}

  T Value() const {
    std::shared_lock lock(mutex_);
    return value_;
  }
  void SetValue(T value) {
    std::unique_lock lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::shared_mutex mutex_;
  T value_;
};

}  // namespace brendolax::utils
