// The next page of a stream made on a thread of its own (fetched, decoded, opened) while
// the caller stores the page before it. Pages still come to the caller one at a time and
// in order; only their making runs ahead. Dropped before it is taken (the caller's pull
// ended early), it cancels its work and waits for its thread, so nothing outlives the
// pull.
//
//   std::optional<PageAhead<Result<Page>>> next;
//   next.emplace(ctx, [&](const base::Context& c) { return Fetch(c, cursor); });
//   Result<Page> page = next->Take();
#pragma once

#include <future>
#include <utility>

#include "core/base/context.h"

namespace brendolax::sync {

template <class T>
class PageAhead {
 public:
  // Starts `make` at once with a context that ends with `ctx` or with this.
  template <class Make>
  PageAhead(const base::Context& ctx, Make make)
      : cancellable_(base::WithCancel(ctx)),
        value_(std::async(std::launch::async,
                          [make = std::move(make), c = cancellable_.ctx]() { return make(c); })) {}
  // Cancels, then the future's own destructor waits for the thread.
  ~PageAhead() { cancellable_.cancel(); }
  PageAhead(const PageAhead&) = delete;
  PageAhead& operator=(const PageAhead&) = delete;

  // Waits for the value; once only.
  T Take() { return value_.get(); }

 private:
  base::CancellableContext cancellable_;
  std::future<T> value_;
};

}  // namespace brendolax::sync
