/*
 * Holds the end of a context in a shared State: an error set once, the callbacks to run then, and
 * a condition variable for waiters. A child registers a callback with its parent, and that
 * callback ends the child with the parent's error. Callbacks, timers and cancel functions hold the
 * child's State weakly, so they do not keep it alive. When a State goes away, its Registration
 * takes its callback off the parent's list.
 */
#include "core/base/context.h"

#include <condition_variable>
#include <list>
#include <mutex>

namespace brendolax::base {

const Error& ErrCanceled() {
  static const Error e("context canceled");
  return e;
}

const Error& ErrDeadlineExceeded() {
  static const Error e("context deadline exceeded");
  return e;
}

struct Context::State : std::enable_shared_from_this<State> {
  mutable std::mutex mu;
  mutable std::condition_variable cv;
  std::optional<Error> err;
  std::optional<SteadyTime> deadline;
  std::list<std::function<void()>> callbacks;
  // Keeps this context registered with its parent and with the timer thread.
  Registration parent_registration;
  std::unique_ptr<Timer> deadline_timer;

  // Ends the context once; callbacks run outside the lock.
  void End(const Error& why) {
    // These are taken out under the lock but used after it. A child's callback locks this mutex to
    // read the error, and dropping `from_parent` locks the parent's, so doing either inside the
    // block could deadlock.
    std::list<std::function<void()>> to_run;
    Registration from_parent;
    std::unique_ptr<Timer> timer;
    {
      std::lock_guard lock(mu);
      // The first reason wins: a cancel after the deadline leaves ErrDeadlineExceeded in place.
      if (err) return;
      err = why;
      to_run.swap(callbacks);
      from_parent = std::move(parent_registration);
      timer = std::move(deadline_timer);
    }
    cv.notify_all();
    // When the timer itself brought us here, its entry is already done and Stop just returns
    // false.
    if (timer) timer->Stop();
    for (auto& f : to_run) f();
  }
};

struct Context::Registration::Impl {
  std::weak_ptr<State> state;
  // A list iterator stays valid while other callbacks are added or removed.
  std::list<std::function<void()>>::iterator it;
};

Context::Registration::Registration() = default;
Context::Registration::Registration(Registration&&) noexcept = default;

Context::Registration& Context::Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    // `old` unregisters the previous callback as it leaves the scope.
    Registration old(std::move(*this));
    impl_ = std::move(other.impl_);
  }
  return *this;
}

Context::Registration::~Registration() {
  if (!impl_) return;
  if (auto state = impl_->state.lock()) {
    std::lock_guard lock(state->mu);
    // Once the error is set, End has taken the list and runs it without the lock, so it must not
    // be changed here. A callback can therefore still run after its Registration is gone.
    if (!state->err) state->callbacks.erase(impl_->it);
  }
}

struct ContextFactory {
  static Context Make(std::shared_ptr<Context::State> s) { return Context(std::move(s)); }
  static const std::shared_ptr<Context::State>& StateOf(const Context& c) { return c.state_; }
};

Context Context::Background() {
  static const std::shared_ptr<State> background = std::make_shared<State>();
  return Context(background);
}

bool Context::Done() const {
  std::lock_guard lock(state_->mu);
  return state_->err.has_value();
}

std::optional<Error> Context::Err() const {
  std::lock_guard lock(state_->mu);
  return state_->err;
}

std::optional<SteadyTime> Context::Deadline() const {
  std::lock_guard lock(state_->mu);
  return state_->deadline;
}

bool Context::WaitFor(Duration timeout) const {
  std::unique_lock lock(state_->mu);
  // The predicate is checked before waiting, so an ended context returns true at once; a timeout
  // gives false.
  return state_->cv.wait_for(lock, timeout, [&] { return state_->err.has_value(); });
}

void Context::Wait() const {
  std::unique_lock lock(state_->mu);
  state_->cv.wait(lock, [&] { return state_->err.has_value(); });
}

Context::Registration Context::OnDone(std::function<void()> f) const {
  Registration reg;
  {
    std::lock_guard lock(state_->mu);
    // Checking and adding under one lock means a callback is either seen by End or run below, not
    // lost between the two.
    if (!state_->err) {
      state_->callbacks.push_back(std::move(f));
      reg.impl_ = std::make_unique<Registration::Impl>(
          Registration::Impl{state_, std::prev(state_->callbacks.end())});
      return reg;
    }
  }
  // Runs on the caller's thread with the lock released, and the Registration returned is empty.
  f();
  return reg;
}

CancellableContext WithDeadline(const Context& parent, SteadyTime deadline) {
  CancellableContext c = WithCancel(parent);
  const auto& state = ContextFactory::StateOf(c.ctx);
  std::weak_ptr<Context::State> weak = state;
  {
    std::lock_guard lock(state->mu);
    if (state->err) return c;
    // The deadline inherited from the parent is no later, so the parent ends this context in time.
    // With 5 s inherited and 10 s asked for, 5 s stays and no timer is made.
    if (state->deadline && *state->deadline <= deadline) return c;
    state->deadline = deadline;
    // The weak pointer keeps the timer queue from holding the State until the deadline.
    state->deadline_timer = ScheduleOnTimerThread(deadline, [weak] {
      if (auto s = weak.lock()) s->End(ErrDeadlineExceeded());
    });
  }
  return c;
}

CancellableContext WithTimeout(const Context& parent, Duration timeout) {
  return WithDeadline(parent, std::chrono::steady_clock::now() + timeout);
}

CancellableContext WithCancel(const Context& parent) {
  auto state = std::make_shared<Context::State>();
  state->deadline = parent.Deadline();
  std::weak_ptr<Context::State> weak = state;
  // Registered before it is stored, so an already ended parent ends the child at once.
  std::weak_ptr<Context::State> weak_parent = ContextFactory::StateOf(parent);
  Context::Registration reg = parent.OnDone([weak, weak_parent] {
    auto s = weak.lock();
    auto p = weak_parent.lock();
    if (!s || !p) return;
    std::optional<Error> why;
    {
      std::lock_guard lock(p->mu);
      // Copied so that the parent's lock is released before End takes the child's.
      why = p->err;
    }
    if (why) s->End(*why);
  });
  {
    std::lock_guard lock(state->mu);
    // The child may have ended since OnDone, and End would then not clear a registration stored
    // now. In that case `reg` goes away with this function.
    if (!state->err) state->parent_registration = std::move(reg);
  }
  // Cancelling after the last copy of the context is gone does nothing.
  return {ContextFactory::Make(state), [weak] {
            if (auto s = weak.lock()) s->End(ErrCanceled());
          }};
}

}  // namespace brendolax::base
