// A counter of outstanding work that a caller can wait to reach zero.
#pragma once

#include <condition_variable>
#include <mutex>

namespace brendolax::cache {

class WaitGroup {
 public:
  void Add(int n = 1) {
    std::lock_guard lock(mu_);
    count_ += n;
  }
  void Done() {
    std::lock_guard lock(mu_);
    if (count_ > 0 && --count_ == 0) zero_.notify_all();
  }
  // Returns at once when nothing is outstanding.
  void Wait() {
    std::unique_lock lock(mu_);
    zero_.wait(lock, [this] { return count_ == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable zero_;
  int count_ = 0;
};

}  // namespace brendolax::cache
