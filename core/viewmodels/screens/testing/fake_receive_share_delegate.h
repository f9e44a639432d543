// A ReceiveShareDelegate for tests that records each call.
#pragma once

#include <string>

#include "core/viewmodels/screens/receive_share_delegate.h"
#include "core/viewmodels/screens/testing/call_log.h"

namespace brendolax::screens::testing {

// No call reports a result back, so a test has to play the core's answer itself by calling the
// view model.
class FakeReceiveShareDelegate : public ReceiveShareDelegate {
 public:
  void AcceptRequested(const std::string& url) override { log.Add("AcceptRequested(" + url + ")"); }
  void CancelRequested() override { log.Add("CancelRequested"); }
  void LoadRequested(const std::string& url) override { log.Add("LoadRequested(" + url + ")"); }

  CallLog log;
};

}  // namespace brendolax::screens::testing
