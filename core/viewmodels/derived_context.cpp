#include "core/viewmodels/derived_context.h"

#include <memory>
#include <mutex>
#include <utility>

namespace brendolax::viewmodels {

namespace {

// The registration on the second context. The child keeps it through a callback of its
// own, which drops it when the child ends; when the child's last copy goes before that,
// the callback goes with it and takes the registration along.
struct Link {
  std::mutex mu;
  base::Context::Registration on_second_done;
  base::Context::Registration on_child_done;
};

}  // namespace

base::CancellableContext DeriveCancelableContext(const std::optional<base::Context>& parent,
                                                 const std::optional<base::Context>& second) {
  base::CancellableContext child = base::WithCancel(parent.value_or(base::Context::Background()));
  if (!second) return child;
  auto link = std::make_shared<Link>();
  // Cancels at once when `second` has already ended.
  base::Context::Registration on_second = second->OnDone(child.cancel);
  {
    std::lock_guard lock(link->mu);
    link->on_second_done = std::move(on_second);
  }
  // Runs at once, on this thread, when the child has already ended.
  base::Context::Registration on_child = child.ctx.OnDone([link] {
    base::Context::Registration dropped;
    std::lock_guard lock(link->mu);
    dropped = std::move(link->on_second_done);
  });
  std::lock_guard lock(link->mu);
  link->on_child_done = std::move(on_child);
  return child;
}

}  // namespace brendolax::viewmodels
