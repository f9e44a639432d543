/*
 * Collects access times under one mutex and tells the caller when to write them. The caller takes
 * the batch, writes it, and hands it back if that fails.
 */
#include "core/cache/pending_touches.h"

#include <algorithm>

namespace brendolax::cache {

void PendingTouches::NoteOldest(int64_t accessed_at) {
  oldest_ = accessed_at_.empty() ? accessed_at : std::min(oldest_, accessed_at);
}

bool PendingTouches::Add(int64_t type, int64_t reference, int64_t accessed_at) {
  std::lock_guard lock(mu_);
  // Must precede the insertion: an empty map is what resets the oldest time. With 5,000,000 as the
  // oldest, a hit at 15,000,000 is due.
  NoteOldest(accessed_at);
  accessed_at_[{type, reference}] = accessed_at;
  return put_back_ || accessed_at_.size() >= kMaxPendingTouches ||
         accessed_at - oldest_ >= kMaxTouchDelay;
}

void PendingTouches::Forget(int64_t type, int64_t reference) {
  std::lock_guard lock(mu_);
  accessed_at_.erase({type, reference});
}

void PendingTouches::Clear() {
  std::lock_guard lock(mu_);
  accessed_at_.clear();
}

std::vector<db::CacheTouchParams> PendingTouches::Take() {
  std::map<std::pair<int64_t, int64_t>, int64_t> taken;
  {
    std::lock_guard lock(mu_);
    taken.swap(accessed_at_);
    put_back_ = false;
  }
  std::vector<db::CacheTouchParams> touches;
  touches.reserve(taken.size());
  for (const auto& [row, at] : taken) touches.push_back({at, row.first, row.second});
  return touches;
}

void PendingTouches::Restore(const std::vector<db::CacheTouchParams>& touches) {
  std::lock_guard lock(mu_);
  put_back_ = !touches.empty();
  for (const db::CacheTouchParams& t : touches) {
    NoteOldest(t.accessed_at);
    // An entry already present came from a hit after the batch was taken, so its newer time stays.
    accessed_at_.try_emplace({t.type, t.reference}, t.accessed_at);
  }
}

}  // namespace brendolax::cache
