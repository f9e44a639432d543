#include "core/host/core_view_models.h"

#include "core/host/build_view_models.h"
#include "core/host/library_delegates.h"
#include "core/utils/build_info.h"

namespace brendolax::host {

base::Result<std::unique_ptr<CoreViewModels>> CoreViewModels::Open(facade::BrendolaxCore& core) {
  app::Core& c = core.core();
  std::unique_ptr<CoreViewModels> opened(new CoreViewModels(core));
  opened->host_ = BX_TRY(BuildViewModels(c.logger(), utils::CurrentBuildInfo().version,
                                         c.platform_name(), *c.repo(), c.translations()));
  const ViewModelSet& m = opened->host_->models();
  InstallDelegates(core, m, opened->delegate_threads_);
  InstallLibraryDelegates(m, core);
  // The core's runs report to the screens the host built.
  core.Intake().screens().Set(m.sync, m.settings);
  core.Intake().first_sync_screens().Set(m.app, m.onboarding);
  core.Intake().upload_screens().Set(m.upload, m.app);
  core.areas().maintenance().search_samples().SetViewModels(m.search_categories,
                                                            m.search_category_detail);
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
