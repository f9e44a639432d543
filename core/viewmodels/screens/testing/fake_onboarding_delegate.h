// An OnboardingDelegate for tests that records each call and answers the permission it
// is given.
#pragma once

#include <string>

#include "core/viewmodels/screens/onboarding_delegate.h"
#include "core/viewmodels/screens/testing/call_log.h"

namespace brendolax::screens::testing {

class FakeOnboardingDelegate : public OnboardingDelegate {
 public:
  explicit FakeOnboardingDelegate(std::string permission = "noAccess")
      : permission_(std::move(permission)) {}

  std::string GetGrantedMediaPermission() override {
    log.Add("GetGrantedMediaPermission");
    return permission_;
  }
  void SetBackupMode(bool automatic) override {
    log.Add(std::string("SetBackupMode(") + (automatic ? "true" : "false") + ")");
  }
  void StartSync() override { log.Add("StartSync"); }

  CallLog log;

 private:
  const std::string permission_;
};

}  // namespace brendolax::screens::testing
