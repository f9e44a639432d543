// The onboarding view model's way into the core, installed by the core with SetDelegate.
// No call is made while the view model's lock is held.
#pragma once

#include <string>

namespace brendolax::screens {

class OnboardingDelegate {
 public:
  virtual ~OnboardingDelegate() = default;
  // The media permission the platform has granted; only "fullAccess" means anything here.
  virtual std::string GetGrantedMediaPermission() = 0;
  // True for automatic backup.
  virtual void SetBackupMode(bool automatic) = 0;
  // Runs the first synchronisation on the calling thread, reporting through the stage
  // setters, and returns when it has ended.
  virtual void StartSync() = 0;
};

}  // namespace brendolax::screens
