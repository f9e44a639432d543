/*
 * Reads log lines out of a view one at a time. Copies of a list share one State, whose mutex
 * guards both the view and the single slot that Get fills.
 */
#include "core/facade/log_list.h"

#include <utility>

namespace brendolax::facade {

LogList::LogList(logging::LogView view) : state_(std::make_shared<State>(std::move(view))) {}

int64_t LogList::Size() const {
  if (!state_) return 0;
  std::lock_guard lock(state_->mu);
  return static_cast<int64_t>(state_->view.size());
}

const LogMessage *LogList::Get(int64_t index) const {
  // A default-made list has no state and acts as an empty one.
  if (!state_ || index < 0) return nullptr;
  std::lock_guard lock(state_->mu);
  auto line = state_->view.At(static_cast<size_t>(index));
  if (!line) return nullptr;
  state_->current = {.time = (*line)->Time, .level = (*line)->Level, .msg = (*line)->Msg};
  return &state_->current;
}

}  // namespace brendolax::facade
