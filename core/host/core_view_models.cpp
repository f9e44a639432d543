#include "core/host/core_view_models.h"

#include "core/host/build_view_models.h"
#include "core/utils/build_info.h"

namespace brendolax::host {

base::Result<std::unique_ptr<CoreViewModels>> CoreViewModels::Open(facade::BrendolaxCore& core) {
  app::Core& c = core.core();
  std::unique_ptr<CoreViewModels> opened(new CoreViewModels(core));
  opened->host_ = BX_TRY(BuildViewModels(c.logger(), utils::CurrentBuildInfo().version,
                                         c.platform_name(), *c.repo(), c.translations()));
  InstallDelegates(core, opened->host_->models(), opened->delegate_threads_);
  return opened;
}

CoreViewModels::~CoreViewModels() { Close(); }

void CoreViewModels::RefreshSettingsViewModel() {
  const ViewModelSet& m = host_->models();
  core_.RefreshSettingsViewModel(m.settings.get(), m.sync.get());
}

void CoreViewModels::Close() {
  if (host_) host_->Close();
  delegate_threads_.Close();
}

}  // namespace brendolax::host
