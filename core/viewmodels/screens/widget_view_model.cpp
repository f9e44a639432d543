/*
 * Turns a refresh request into a loading state and then either a new set of items or an error. The
 * whole refresh runs on the calling thread: it asks the delegate for media, waits for images not
 * cached yet, and keeps the entries that have one. While it waits, cache reports, the time-out and
 * the end of the context reach it from outside through a shared Wakeup. The view model's lock is
 * held only for short reads and writes of the state, not during delegate calls or the wait, so
 * rendering and cache reports go on meanwhile.
 */
#include "core/viewmodels/screens/widget_view_model.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <utility>

#include "core/base/scope_exit.h"
#include "core/base/unicode.h"
#include "core/viewmodels/screens/mutate.h"

namespace brendolax::screens {

// Wakes a waiting refresh: room for one signal of the cache, and the end of the wait.
struct WidgetViewModel::Wakeup {
  std::mutex mu;
  std::condition_variable cv;
  // Stays set until the wait consumes it, so a report that arrives during a look at the cache is
  // not lost. Several reports may merge into one, because each look asks for every missing id.
  bool signalled = false;
  bool ended = false;  // the time-out passed or the context ended

  void Signal() {
    std::lock_guard lock(mu);
    signalled = true;
    cv.notify_all();
  }
  void End() {
    std::lock_guard lock(mu);
    ended = true;
    cv.notify_all();
  }
};

WidgetViewModel::WidgetViewModel(base::Clock& clock)
    : vm_([this] { return RenderLocked(); }), clock_(clock) {}

void WidgetViewModel::SetDelegate(std::shared_ptr<WidgetDelegate> delegate) {
  auto lock = vm_.Lock();
  delegate_ = std::move(delegate);
}

WidgetState WidgetViewModel::RenderLocked() const {
  WidgetState state;
  state.set_loading(loading_);
  state.set_error_message(error_message_);
  for (const WidgetMediaItem& item : items_) *state.add_items() = item;
  return state;
}

void WidgetViewModel::HandleEventWithContext(const base::Context& ctx, const WidgetEvent& event) {
  if (event.has_refreshquery()) Refresh(ctx, event.refreshquery(), event.item_count());
}

void WidgetViewModel::MediaChanged(int64_t id) {
  std::shared_ptr<Wakeup> wakeup;
  {
    // Copies the pointer under the lock and signals after releasing it. The copy keeps the Wakeup
    // alive even if the refresh ends in between.
    auto lock = vm_.Lock();
    if (!cache_changed_ || !pending_media_ids_.contains(id)) return;
    wakeup = cache_changed_;
  }
  wakeup->Signal();
}

void WidgetViewModel::Refresh(const base::Context& ctx, const std::string& query, int count) {
  // Kept until the refresh returns; with one refresh at a time, the single cache_changed_ and the
  // set of awaited ids serve one wait only.
  std::lock_guard refreshing(refresh_mu_);
  std::shared_ptr<WidgetDelegate> delegate;
  {
    // The widget shows "loading" over its previous items.
    auto lock = vm_.Lock();
    loading_ = true;
    error_message_.clear();
    // This share keeps the delegate alive through the refresh even if SetDelegate replaces it
    // meanwhile.
    delegate = delegate_;
    vm_.NotifyChange(std::move(lock));
  }
  // A count of 0 becomes 1, and 100 becomes 24.
  count = std::clamp(count, 1, kWidgetMaxItems);
  if (!delegate) return FinishWithError("widget delegate unavailable");
  if (!delegate->IsLoggedIn()) return FinishWithError("not_logged_in");
  base::Result<std::vector<WidgetMediaData>> media = delegate->LoadRandomMedia(ctx, query, count);
  if (!media) return FinishWithError(media.error().Message());
  if (media->empty()) return FinishWithError("no_media");

  WaitForMedia(ctx, *delegate, *media);
  std::vector<WidgetMediaItem> kept;
  for (const WidgetMediaData& entry : *media) {
    // Drops what the wait could not complete: with 6 entries and 2 images still missing, the
    // widget shows 4. Entries with id 0 are not awaited either.
    if (entry.id == 0 || entry.image_url.empty()) continue;
    WidgetMediaItem& item = kept.emplace_back();
    item.set_media_id(entry.id);
    item.set_image_url(base::ValidUtf8(entry.image_url));
    item.set_label(base::ValidUtf8(entry.label));
  }
  if (kept.empty()) return FinishWithError("image_unavailable");
  Mutate(vm_, [&] {
    items_ = std::move(kept);
    loading_ = false;
    error_message_.clear();
  });
}

void WidgetViewModel::WaitForMedia(const base::Context& ctx, WidgetDelegate& delegate,
                                   std::vector<WidgetMediaData>& entries) {
  // The same medium may come up more than once; one answer then fills all its entries.
  std::map<int64_t, std::vector<size_t>> missing;  // id -> its entries
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].id != 0 && entries[i].image_url.empty()) missing[entries[i].id].push_back(i);
  }
  if (missing.empty()) return;

  auto wakeup = std::make_shared<Wakeup>();
  {
    // Registered before the first look: an image cached earlier is found by that look, and one
    // cached later sends a signal.
    auto lock = vm_.Lock();
    for (const auto& [id, indexes] : missing) pending_media_ids_.insert(id);
    cache_changed_ = wakeup;
  }
  const base::ScopeExit unregister([this] {
    auto lock = vm_.Lock();
    pending_media_ids_.clear();
    cache_changed_.reset();
  });
  // One time-out for the whole wait, armed before the first look so that an image
  // reported meanwhile is not missed and the wait cannot outlast it.
  const std::unique_ptr<base::Timer> timeout =
      clock_.AfterFunc(kWidgetImageWait, [wakeup] { wakeup->End(); });
  // Both callbacks own a share of the Wakeup, so one that runs late still finds it alive.
  const base::Context::Registration cancelled = ctx.OnDone([wakeup] { wakeup->End(); });

  // Every id stays registered for the whole wait, so a report for an id resolved meanwhile
  // still wakes the wait, which then finds nothing new.
  auto resolve = [&] {
    for (auto it = missing.begin(); it != missing.end();) {
      std::string url = delegate.GetMediaURL(it->first);
      if (url.empty()) {
        ++it;
        continue;
      }
      for (size_t i : it->second) entries[i].image_url = url;
      it = missing.erase(it);
    }
  };
  resolve();
  while (!missing.empty()) {
    std::unique_lock lock(wakeup->mu);
    wakeup->cv.wait(lock, [&] { return wakeup->signalled || wakeup->ended; });
    // A signal goes before the end: if both are set, the loop looks once more and leaves on the
    // next round, so an image reported just before the time-out still counts.
    if (!wakeup->signalled) break;
    wakeup->signalled = false;
    // Released before the delegate is asked, so that reports and the time-out can get through
    // during the look.
    lock.unlock();
    resolve();
  }
  timeout->Stop();
}

void WidgetViewModel::FinishWithError(std::string text) {
  std::string shown = base::ValidUtf8(text);
  Mutate(vm_, [&] {
    // An error also clears the previous items, which the loading state had left in place.
    items_.clear();
    loading_ = false;
    error_message_ = std::move(shown);
  });
}

}  // namespace brendolax::screens
