// An AppDelegate for tests that records each call.
#pragma once

#include <string>

#include "core/viewmodels/screens/app_delegate.h"
#include "core/viewmodels/screens/testing/call_log.h"

namespace brendolax::screens::testing {

class FakeAppDelegate : public AppDelegate {
 public:
  void AppResumed() override { log.Add("AppResumed"); }
  void AppSuspended() override { log.Add("AppSuspended"); }
  void NetworkChanged(::NetworkConnectivity connectivity) override {
    // The enum is logged as its number, so a value of 2 reads "NetworkChanged(2)".
    log.Add("NetworkChanged(" + std::to_string(connectivity) + ")");
  }
  void OpenShare(const std::string& url) override { log.Add("OpenShare(" + url + ")"); }
  void OpenWidgetMedia(const std::string& query, int64_t media_id) override {
    // Query and id are joined by a bare comma; a comma inside the query is not escaped.
    log.Add("OpenWidgetMedia(" + query + "," + std::to_string(media_id) + ")");
  }

  // Public so that tests read it directly; it does its own locking.
  CallLog log;
};

}  // namespace brendolax::screens::testing
