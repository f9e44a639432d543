/*
 * Opens a facade's view models in a fixed order: build the host, install the delegates, then
 * attach the set to the core, so the core reaches only view models that can already answer. Close
 * undoes this from the core's side first.
 */
#include "core/host/core_view_models.h"

#include "core/host/build_view_models.h"
#include "core/utils/process/build_info.h"

namespace brendolax::host {

base::Result<std::unique_ptr<CoreViewModels>> CoreViewModels::Open(facade::BrendolaxCore& core) {
  const facade::ScreenSources sources = core.Sources();
  std::unique_ptr<CoreViewModels> opened(new CoreViewModels(core));
  opened->host_ =
      BX_TRY(BuildViewModels(sources.logger, utils::CurrentBuildInfo().version,
                             sources.platform_name, sources.repo, sources.translations));
  const facade::ViewModelSet& m = opened->host_->models();
  InstallDelegates(core, m, opened->delegate_threads_);
  core.AttachViewModels(m);
  return opened;
}

CoreViewModels::~CoreViewModels() { Close(); }

void CoreViewModels::RefreshSettingsViewModel() { core_.RefreshSettingsViewModel(); }

void CoreViewModels::Close() {
  // Null when building failed in Open: nothing was attached then, so there is nothing to detach.
  // The host is kept after closing, so the destructor repeats these steps after an explicit Close.
  if (!host_) return;
  // The core's runs and notices reach the view models no more before they close.
  core_.DetachViewModels();
  host_->Close();
  delegate_threads_.Close();
}

}  // namespace brendolax::host
