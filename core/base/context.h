// Cancellation and deadlines carried through long operations.
//
// A Context ends when it is cancelled, when its deadline passes or when its parent
// ends; after that Err() says why ("context canceled", "context deadline exceeded").
// Copies share one state. Work that blocks waits with WaitFor, or registers OnDone to
// be told (to kill a child process, interrupt a statement, abort a transfer).
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "core/base/clock.h"
#include "core/base/error.h"

namespace brendolax::base {

// The errors of an ended context. Compare with Error::Is.
const Error& ErrCanceled();
const Error& ErrDeadlineExceeded();

using CancelFunc = std::function<void()>;

class Context {
 public:
  // A context that never ends; also what a default-constructed Context is.
  static Context Background();
  Context() : Context(Background()) {}

  bool Done() const;
  // Why the context ended, or nothing while it is active.
  std::optional<Error> Err() const;
  // The earliest deadline of this context and its parents.
  std::optional<SteadyTime> Deadline() const;

  // Blocks until the context ends or `timeout` passes; true when it ended.
  bool WaitFor(Duration timeout) const;
  void Wait() const;

  // Runs `f` once when the context ends (at once, on this thread, when it already has).
  // The registration lasts as long as the returned handle; dropping it unregisters, but
  // does not wait for a call already under way: `f` must own what it touches.
  class Registration {
   public:
    Registration();
    Registration(Registration&&) noexcept;
    Registration& operator=(Registration&&) noexcept;
    ~Registration();

   private:
    friend class Context;
    struct Impl;
    std::unique_ptr<Impl> impl_;
  };
  [[nodiscard]] Registration OnDone(std::function<void()> f) const;

  struct State;

 private:
  explicit Context(std::shared_ptr<State> state) : state_(std::move(state)) {}
  friend struct ContextFactory;
  std::shared_ptr<State> state_;
};

struct CancellableContext {
  Context ctx;
  CancelFunc cancel;
};

CancellableContext WithCancel(const Context& parent);
CancellableContext WithDeadline(const Context& parent, SteadyTime deadline);
CancellableContext WithTimeout(const Context& parent, Duration timeout);

}  // namespace brendolax::base
