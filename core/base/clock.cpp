/*
 * Implements the real clock and runs its timers on one detached thread. Scheduling adds an Entry
 * to a queue sorted by time and returns a Timer sharing that Entry. The queue's mutex settles
 * whether the call fires or Stop wins. Calls run one after another, so a slow one delays those
 * behind it, and dropping a Timer does not stop its call.
 */
#include "core/base/clock.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace brendolax::base {

namespace {

// One thread that fires every scheduled call in time order.
class TimerQueue {
 public:
  struct Entry {
    std::function<void()> f;
    // Set when the call is taken for running or cancelled, whichever comes first.
    bool done = false;
  };

  static TimerQueue& Get() {
    // Never destroyed: timers may still be armed while the process exits.
    static TimerQueue* queue = new TimerQueue();
    return *queue;
  }

  std::shared_ptr<Entry> Add(SteadyTime when, std::function<void()> f) {
    auto entry = std::make_shared<Entry>();
    entry->f = std::move(f);
    std::lock_guard lock(mu_);
    entries_.emplace(when, entry);
    // The thread may be waiting for a later entry: if it sleeps until 10 s and this one is due at
    // 2 s, it must wake and wait anew.
    cv_.notify_one();
    return entry;
  }

  // True when the entry had not fired yet.
  bool Cancel(const std::shared_ptr<Entry>& entry) {
    std::lock_guard lock(mu_);
    if (entry->done) return false;
    entry->done = true;
    // The entry stays in the map until its time comes, when Loop skips it; clearing the function
    // releases its captures now.
    entry->f = nullptr;
    return true;
  }

 private:
  TimerQueue() {
    std::thread([this] { Loop(); }).detach();
  }

  void Loop() {
    std::unique_lock lock(mu_);
    for (;;) {
      if (entries_.empty()) {
        cv_.wait(lock);
        continue;
      }
      auto first = entries_.begin();
      if (first->first > std::chrono::steady_clock::now()) {
        cv_.wait_until(lock, first->first);
        // Starts over after a wakeup, since another entry may be first by then.
        continue;
      }
      std::shared_ptr<Entry> entry = first->second;
      entries_.erase(first);
      if (entry->done) continue;
      entry->done = true;
      std::function<void()> f = std::move(entry->f);
      // The call may itself add or stop timers, which takes this mutex.
      lock.unlock();
      f();
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::multimap<SteadyTime, std::shared_ptr<Entry>> entries_;
};

class QueueTimer : public Timer {
 public:
  explicit QueueTimer(std::shared_ptr<TimerQueue::Entry> entry) : entry_(std::move(entry)) {}
  bool Stop() override { return TimerQueue::Get().Cancel(entry_); }

 private:
  std::shared_ptr<TimerQueue::Entry> entry_;
};

class RealClock : public Clock {
 public:
  SteadyTime SteadyNow() override { return std::chrono::steady_clock::now(); }
  Time Now() override { return Time::Now(); }
  void Sleep(Duration d) override { std::this_thread::sleep_for(d); }
  std::unique_ptr<Timer> AfterFunc(Duration d, std::function<void()> f) override {
    return ScheduleOnTimerThread(SteadyNow() + d, std::move(f));
  }
};

}  // namespace

std::unique_ptr<Timer> ScheduleOnTimerThread(SteadyTime when, std::function<void()> f) {
  return std::make_unique<QueueTimer>(TimerQueue::Get().Add(when, std::move(f)));
}

Clock& SystemClock() {
  static RealClock clock;
  return clock;
}

}  // namespace brendolax::base
