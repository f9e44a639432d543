/*
 * Translates what the shell reports into calls on the core and the view models, dropping what it
 * cannot use: unknown network values and widget media without a grid or a positive id.
 */
#include "core/host/app_delegate.h"

#include "core/host/trimmed.h"

namespace brendolax::host {

// Surrounding whitespace is ignored but case counts. The views returned point at literals, so they
// outlive `query`.
std::string_view WidgetMediaRoute(std::string_view query) {
  const std::string_view q = Trimmed(query);
  if (q == "builtin:query_liked") return "/maingrid/liked";
  if (q == "builtin:query_on_this_day") return "/maingrid/on_this_day";
  return "/maingrid";
}

void CoreAppDelegate::NetworkChanged(::NetworkConnectivity connectivity) {
  switch (connectivity) {
    case ::WIFI:
      core_.SetConnectionType("wifi");
      return;
    case ::CELLULAR:
      core_.SetConnectionType("cellular");
      return;
    case ::OFFLINE:
      core_.SetConnectionType("offline");
      return;
    default:
      return;  // a value the shell's schema knows and this one does not
  }
}

void CoreAppDelegate::OpenShare(const std::string& url) {
  // The url is copied into the task because the caller's reference may be gone when the thread
  // runs.
  threads_.Go([this, url](const base::Context&) { models_.receive_share->SetOpenUrl(url); });
}

void CoreAppDelegate::OpenWidgetMedia(const std::string& query, int64_t media_id) {
  // Returns before any route changes, so a refused request leaves the current screen alone.
  if (!models_.grid || media_id <= 0) return;
  const std::string_view route = WidgetMediaRoute(query);
  // Both must be on the widget's route before the viewer opens, since the medium is opened within
  // the grid then shown.
  models_.search_bar->SyncNavigationRoute(route);
  models_.grid->SyncNavigationRoute(route);
  models_.grid->OpenViewerAndNavigateAtMedia(media_id);
}

}  // namespace brendolax::host
