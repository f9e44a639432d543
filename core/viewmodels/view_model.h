// The generic part of every view model: the one mutex that guards the whole view model,
// its table of state handlers, the render function that builds a fresh state message
// from the view model's fields, and the task group that owns its background work.
//
// A mutator takes the lock, changes fields and hands the lock to NotifyChange, which
// renders one state while still locked (only when a handler listens), unlocks and then
// calls every handler with that state on the calling thread. Handlers therefore run with
// no lock of this view model held and may call back into it; the calls of one
// notification follow no fixed order, and notifications of different threads are not
// serialised. Registering a handler sends nothing: a shell that wants the current state
// asks for Render.
//
// Close ends the view model: its lifetime context ends, so work under it stops at its next
// check, no state is sent any more, and its background work is cancelled and waited for.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/base/context.h"
#include "core/utils/run/task_group.h"

namespace brendolax::viewmodels {

// Handler ids count from here in every view model; 0 is never an id.
inline constexpr int64_t kFirstHandlerId = 101;

template <class State>
class ViewModel {
 public:
  using Handler = std::function<void(const State&)>;
  // Called only with the mutex held; must not take it.
  using RenderFunc = std::function<State()>;

  explicit ViewModel(RenderFunc render) : render_(std::move(render)) {}
  ViewModel(const ViewModel&) = delete;
  ViewModel& operator=(const ViewModel&) = delete;

  // The handler's id; 0, registering nothing, for an empty handler.
  int64_t SetHandler(Handler handler) {
    if (!handler) return 0;
    std::lock_guard lock(mu_);
    const int64_t id = next_handler_id_++;
    handlers_.emplace(id, std::make_shared<const Handler>(std::move(handler)));
    return id;
  }

  // Whether a handler was registered under `id`.
  bool UnsetHandler(int64_t id) {
    std::lock_guard lock(mu_);
    return handlers_.erase(id) > 0;
  }

  State Render() {
    std::lock_guard lock(mu_);
    return render_();
  }

  bool HasHandlers() {
    std::lock_guard lock(mu_);
    return !handlers_.empty();
  }

  // For code that holds the lock and must not take it again.
  bool HasHandlersLocked() const { return !handlers_.empty(); }

  // The view model's mutex, taken; mutators hand it on to NotifyChange.
  [[nodiscard]] std::unique_lock<std::mutex> Lock() { return std::unique_lock(mu_); }

  // Entered with the lock held, returns with it released, on every way out. Once closed
  // nothing is rendered or sent.
  void NotifyChange(std::unique_lock<std::mutex> lock) {
    if (closed_ || handlers_.empty()) return;
    const State state = render_();
    std::vector<std::shared_ptr<const Handler>> handlers;
    handlers.reserve(handlers_.size());
    for (const auto& [id, handler] : handlers_) handlers.push_back(handler);
    lock.unlock();
    for (const auto& handler : handlers) (*handler)(state);
  }

  utils::TaskGroup& tasks() { return tasks_; }
  // Ends at Close.
  const base::Context& lifetime() const { return lifetime_.ctx; }
  // Sends nothing from now on, ends the lifetime context, cancels the background work and
  // waits for it; the owner calls it before the fields that the work touches go.
  void Close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    lifetime_.cancel();
    tasks_.Close();
  }

 private:
  std::mutex mu_;
  bool closed_ = false;
  base::CancellableContext lifetime_ = base::WithCancel(base::Context::Background());
  std::map<int64_t, std::shared_ptr<const Handler>> handlers_;
  RenderFunc render_;
  int64_t next_handler_id_ = kFirstHandlerId;
  utils::TaskGroup tasks_;
};

}  // namespace brendolax::viewmodels
