// Building the view models of a core and the host over them, once per core: each view
// model starts from the stored settings, the library's counts and sync folders, the
// platform's name and version and the translations, and the view models that navigate
// hold the app shell. Their delegates are set afterwards by the owner of the core.
#pragma once

#include <memory>
#include <string_view>

#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/repo/repo.h"
#include "core/facade/brendolax_core.h"
#include "core/host/view_models.h"
#include "core/i18n/translations.h"
#include "core/utils/run/task_group.h"

namespace brendolax::host {

// The platform that shows no timeline grid: the host has neither grid nor viewer there.
inline constexpr std::string_view kPlatformWithoutGrid = "desktop";

// The repository and the translations must outlive the host. Fails only when the sync
// folders cannot be read.
base::Result<std::unique_ptr<ViewModels>> BuildViewModels(base::Logger logger,
                                                          std::string_view version,
                                                          std::string_view platform_name,
                                                          db::Repo& repo,
                                                          const i18n::Translations& translations);

// Gives each view model its delegate over the facade (the login screen its links, the
// onboarding a fresh start), the app shell last. `threads` carries the work the
// delegates start; it must be closed after the host and before the view models go.
void InstallDelegates(facade::BrendolaxCore& core, const facade::ViewModelSet& models,
                      utils::TaskGroup& threads);

}  // namespace brendolax::host
