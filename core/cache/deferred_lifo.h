// A blocking work queue with two lanes, each handing out its newest item first and
// dropping its oldest when full: a normal lane for work a user waits for, and a deferred
// lane for background work. A deferred item is handed out only while no normal item is
// queued or in progress, and only while fewer than a fixed number of deferred items are
// in progress.
//
// Consumers call Pop, work on the item, then Done with the lane Pop named; Pop returns
// no item once the queue is closed and both lanes are drained.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace brendolax::cache {

template <class T>
class LIFOWithDeferredQueue {
 public:
  struct PushResult {
    bool accepted = false;
    std::optional<T> dropped;  // the lane's oldest item, dropped to make room
  };
  struct PopResult {
    std::optional<T> item;  // none once closed and drained
    bool deferred = false;
  };

  // `max_size` bounds each lane (0 or less: unbounded); `max_active_deferred` below 1
  // counts as 1.
  LIFOWithDeferredQueue(int max_size, int max_active_deferred)
      : max_size_(max_size), max_active_deferred_(std::max(1, max_active_deferred)) {}

  PushResult Push(T item) { return PushTo(items_, std::move(item)); }
  PushResult PushDeferred(T item) { return PushTo(deferred_items_, std::move(item)); }

  PopResult Pop() {
    std::unique_lock lock(mu_);
    for (;;) {
      if (!items_.empty()) {
        ++active_items_;
        return {TakeNewest(items_), false};
      }
      if (CanPopDeferredLocked()) {
        ++active_deferred_items_;
        return {TakeNewest(deferred_items_), true};
      }
      if (closed_ && deferred_items_.empty()) return {};
      cond_.wait(lock);
    }
  }

  void Done(bool deferred) {
    {
      std::lock_guard lock(mu_);
      int& active = deferred ? active_deferred_items_ : active_items_;
      if (active > 0) --active;
    }
    // Several deferred items may have become available at once.
    cond_.notify_all();
  }

  // Refuses further items and wakes every waiting consumer; what is queued is still
  // handed out.
  void Close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    cond_.notify_all();
  }

 private:
  PushResult PushTo(std::deque<T>& lane, T item) {
    PushResult result;
    {
      std::lock_guard lock(mu_);
      if (closed_) return result;
      if (max_size_ > 0 && lane.size() >= static_cast<size_t>(max_size_)) {
        result.dropped = std::move(lane.front());
        lane.pop_front();
      }
      lane.push_back(std::move(item));
      result.accepted = true;
    }
    cond_.notify_one();
    return result;
  }

  static T TakeNewest(std::deque<T>& lane) {
    T item = std::move(lane.back());
    lane.pop_back();
    return item;
  }

  bool CanPopDeferredLocked() const {
    return !deferred_items_.empty() && active_items_ == 0 &&
           active_deferred_items_ < max_active_deferred_;
  }

  std::deque<T> items_;           // oldest first
  std::deque<T> deferred_items_;  // oldest first
  std::mutex mu_;
  std::condition_variable cond_;
  bool closed_ = false;
  const int max_size_;
  int active_items_ = 0;
  int active_deferred_items_ = 0;
  const int max_active_deferred_;
};

}  // namespace brendolax::cache
