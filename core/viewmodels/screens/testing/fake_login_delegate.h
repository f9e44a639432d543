// A LoginDelegate for tests that records each call.
#pragma once

#include <string>

#include "core/viewmodels/screens/login_delegate.h"
#include "core/viewmodels/screens/testing/call_log.h"

namespace brendolax::screens::testing {

class FakeLoginDelegate : public LoginDelegate {
 public:
  void CancelLoginRequested() override { log.Add("CancelLoginRequested"); }
  void EnvironmentChanged(const std::string& environment) override {
    log.Add("EnvironmentChanged(" + environment + ")");
  }
  void LoginRequested(const std::string& email, const std::string& password,
                      const std::string& code) override {
    // All three values are logged as given, password included, so use made-up ones. An empty code
    // leaves a trailing comma: "LoginRequested(u,p,)".
    log.Add("LoginRequested(" + email + "," + password + "," + code + ")");
  }

  // Holds the calls in order of arrival, across all three methods.
  CallLog log;
};

}  // namespace brendolax::screens::testing
