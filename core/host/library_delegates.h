// Installs the delegates of the library screens (grid and viewer, album
// browser, album creation, search bar, search categories and category detail)
// on the host's view models, and has the first grid page preload the search
// categories.
#pragma once

#include <memory>

#include "core/facade/brendolax_core.h"
#include "core/facade/view_model_set.h"
#include "core/host/delegate_core.h"

namespace brendolax::host {

void InstallLibraryDelegates(const facade::ViewModelSet &models,
                             std::shared_ptr<DelegateCore> core);

// The same over the facade, which must outlive the view models.
void InstallLibraryDelegates(const facade::ViewModelSet &models, facade::BrendolaxCore &facade);

}  // namespace brendolax::host
