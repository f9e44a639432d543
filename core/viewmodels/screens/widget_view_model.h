// The home-screen widget ("widget"): on request a few random photos of a grid query, each
// with a date label and the path of its cached display image, and whether it is loading
// or failed. Media whose image is not cached yet are awaited for at most 10 s, so that the
// widget shows no empty tiles; the cache reports arrivals through MediaChanged.
//
// Errors reach the shell as texts: "not_logged_in", "no_media" and "image_unavailable"
// are codes for it to translate; "widget delegate unavailable" and the delegate's errors
// are shown as they come.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "core/base/context.h"
#include "core/viewmodels/screens/widget_delegate.h"
#include "core/viewmodels/view_model.h"
#include "viewmodels.pb.h"

namespace brendolax::screens {

inline constexpr int kWidgetMaxItems = 24;
// How long a refresh waits for the images still missing.
inline constexpr base::Duration kWidgetImageWait = base::seconds(10);

class WidgetViewModel {
 public:
  using Handler = viewmodels::ViewModel<WidgetState>::Handler;

  explicit WidgetViewModel(base::Clock& clock = base::SystemClock());

  int64_t SetHandler(Handler handler) { return vm_.SetHandler(std::move(handler)); }
  bool UnsetHandler(int64_t id) { return vm_.UnsetHandler(id); }
  WidgetState Render() { return vm_.Render(); }
  void SetDelegate(std::shared_ptr<WidgetDelegate> delegate);

  // A "refreshQuery" runs a refresh on the calling thread, for `item_count` media (1 to
  // 24); refreshes run one at a time. Anything else is ignored.
  void HandleEventWithContext(const base::Context& ctx, const WidgetEvent& event);
  // A medium's representation was cached. Never blocks the caller: it wakes a refresh
  // that awaits the medium, and does nothing otherwise.
  void MediaChanged(int64_t id);

 private:
  struct Wakeup;

  WidgetState RenderLocked() const;
  void Refresh(const base::Context& ctx, const std::string& query, int count);
  void WaitForMedia(const base::Context& ctx, WidgetDelegate& delegate,
                    std::vector<WidgetMediaData>& entries);
  void FinishWithError(std::string text);

  viewmodels::ViewModel<WidgetState> vm_;
  base::Clock& clock_;
  // Held for a whole refresh, before vm_'s lock and across the delegate's calls.
  std::mutex refresh_mu_;
  // Guarded by vm_'s lock.
  std::shared_ptr<WidgetDelegate> delegate_;
  std::vector<WidgetMediaItem> items_;
  bool loading_ = false;
  std::string error_message_;
  // Only while a refresh waits: the media it awaits and how to wake it.
  std::set<int64_t> pending_media_ids_;
  std::shared_ptr<Wakeup> cache_changed_;
};

}  // namespace brendolax::screens
