// The view models that intake and sync runs refresh: the sync line and the
// settings screen. The host hands them over once it has built them; until then,
// and for hosts without them, every refresh skips the missing one.
#pragma once

#include <memory>
#include <mutex>

#include "core/viewmodels/screens/settings_view_model.h"
#include "core/viewmodels/screens/sync_view_model.h"

namespace brendolax::intake {

class SyncScreens {
 public:
  void Set(std::shared_ptr<screens::SyncViewModel> sync,
           std::shared_ptr<screens::SettingsViewModel> settings) {
    std::lock_guard lock(mu_);
    sync_ = std::move(sync);
    settings_ = std::move(settings);
  }
  std::shared_ptr<screens::SyncViewModel> sync() const {
    std::lock_guard lock(mu_);
    return sync_;
  }
  std::shared_ptr<screens::SettingsViewModel> settings() const {
    std::lock_guard lock(mu_);
    return settings_;
  }

 private:
  mutable std::mutex mu_;
  std::shared_ptr<screens::SyncViewModel> sync_;
  std::shared_ptr<screens::SettingsViewModel> settings_;
};

}  // namespace brendolax::intake
