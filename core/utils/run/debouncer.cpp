#include "core/utils/run/debouncer.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "core/utils/run/recover.h"

namespace brendolax::utils {

struct Debouncer::State {
  struct Run {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  State(base::Duration timeout, base::Clock& clock) : timeout(timeout), clock(clock) {}

  // A timer that has already fired has a run going (or done): tell it to stop.
  void StopLocked() {
    if (timer && !timer->Stop() && cancel) cancel();
  }

  // Collects the threads of runs that have returned.
  void JoinFinishedLocked() {
    std::erase_if(runs, [](Run& run) {
      if (!*run.done) return false;
      run.thread.join();
      return true;
    });
  }

  // Called on the timer's thread, which only starts the run.
  void StartRun(std::function<void(const base::Context&)> f, base::Context ctx) {
    std::lock_guard lock(mu);
    if (closed) return;
    JoinFinishedLocked();
    auto done = std::make_shared<std::atomic<bool>>(false);
    runs.push_back(Run{std::thread([f = std::move(f), ctx = std::move(ctx), done] {
                         RecoverFunction([&] { f(ctx); });
                         *done = true;
                       }),
                       done});
  }

  const base::Duration timeout;
  base::Clock& clock;
  std::mutex mu;
  std::unique_ptr<base::Timer> timer;
  base::CancelFunc cancel;
  bool closed = false;
  std::vector<Run> runs;
};

Debouncer::Debouncer(base::Duration timeout, base::Clock& clock)
    : state_(std::make_shared<State>(timeout, clock)) {}

Debouncer::~Debouncer() { Close(); }

void Debouncer::Close() {
  std::vector<State::Run> runs;
  {
    std::lock_guard lock(state_->mu);
    state_->closed = true;
    state_->StopLocked();
    state_->timer.reset();
    state_->cancel = nullptr;
    runs.swap(state_->runs);
  }
  for (State::Run& run : runs) {
    // A run that closes or destroys its own debouncer ends by itself; it holds
    // nothing of it.
    if (run.thread.get_id() == std::this_thread::get_id()) {
      run.thread.detach();
    } else {
      run.thread.join();
    }
  }
}

void Debouncer::Debounce(std::function<void(const base::Context&)> f) {
  std::lock_guard lock(state_->mu);
  if (state_->closed) return;
  state_->StopLocked();
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  state_->cancel = cancel;
  state_->timer = state_->clock.AfterFunc(state_->timeout, [weak = std::weak_ptr<State>(state_),
                                                            f = std::move(f), ctx = ctx]() mutable {
    if (auto state = weak.lock()) state->StartRun(std::move(f), std::move(ctx));
  });
}

void Debouncer::Cancel() {
  std::lock_guard lock(state_->mu);
  state_->StopLocked();
  state_->timer.reset();
  state_->cancel = nullptr;
}

}  // namespace brendolax::utils
