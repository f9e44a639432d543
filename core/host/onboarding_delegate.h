// The onboarding screen's way into the core: the media access the platform
// granted, the backup mode chosen (shown on the settings screen too) and the
// first synchronisation, which runs on the calling thread until it has ended.
#pragma once

#include <string>

#include "core/facade/brendolax_core.h"
#include "core/facade/view_model_set.h"
#include "core/viewmodels/screens/onboarding_delegate.h"

namespace brendolax::host {

class CoreOnboardingDelegate final : public screens::OnboardingDelegate {
 public:
  CoreOnboardingDelegate(facade::BrendolaxCore& core, const facade::ViewModelSet& models)
      : core_(core), models_(models) {}

  // "noAccess" unless an Android platform answers without error.
  std::string GetGrantedMediaPermission() override;
  void SetBackupMode(bool automatic) override;
  void StartSync() override { core_.StartFirstSync(core_.Sources().background); }

 private:
  facade::BrendolaxCore& core_;
  const facade::ViewModelSet& models_;
};

}  // namespace brendolax::host
