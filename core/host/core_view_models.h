// A facade's view models as graphical shells reach them: built from the core's
// library and settings, each given its delegate over the facade, with the host
// over them.
//
// Close (also the destructor) ends the host's events and the view models' own
// workers (a logout forwarded from the settings screen among them), then the
// delegates' threads, so no delegate runs once it returns although the facade
// keeps the view models; it must come before the facade's Close.
#pragma once

#include <memory>

#include "core/base/error.h"
#include "core/facade/brendolax_core.h"
#include "core/host/view_models.h"
#include "core/utils/run/task_group.h"

namespace brendolax::host {

class CoreViewModels {
 public:
  // Fails when the view models cannot be built. `core` must outlive the result.
  static base::Result<std::unique_ptr<CoreViewModels>> Open(facade::BrendolaxCore& core);
  ~CoreViewModels();
  CoreViewModels(const CoreViewModels&) = delete;
  CoreViewModels& operator=(const CoreViewModels&) = delete;

  ViewModels& GetViewModels() { return *host_; }
  // The settings screen from the account now, and the sync screen's connection
  // type.
  void RefreshSettingsViewModel();
  void Close();

 private:
  explicit CoreViewModels(facade::BrendolaxCore& core) : core_(core) {}

  facade::BrendolaxCore& core_;
  utils::TaskGroup delegate_threads_;
  std::unique_ptr<ViewModels> host_;
};

}  // namespace brendolax::host
