// The app view model's way into the core, installed by the core with SetDelegate.
#pragma once

#include <cstdint>
#include <string>

#include "viewmodels.pb.h"

namespace brendolax::screens {

class AppDelegate {
 public:
  virtual ~AppDelegate() = default;
  // The shell came to the foreground.
  virtual void AppResumed() = 0;
  // The shell went to the background.
  virtual void AppSuspended() = 0;
  // The value as the shell sent it, which may lie outside the enum.
  virtual void NetworkChanged(::NetworkConnectivity connectivity) = 0;
  // Begin loading the received share at `url`. Called with the app view model's lock
  // held: it must not call back into the app view model on this thread.
  virtual void OpenShare(const std::string& url) = 0;
  // Show the medium inside the grid of `query` (a query id, or empty).
  virtual void OpenWidgetMedia(const std::string& query, int64_t media_id) = 0;
};

}  // namespace brendolax::screens
