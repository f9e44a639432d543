// Installs the delegates of the library screens (grid and viewer, album
// browser, album creation, search bar, search categories and category detail)
// on the host's view models, and points the library's upload-queue hook at the
// upload screen.
#pragma once

#include <memory>

#include "core/facade/brendolax_core.h"
#include "core/host/delegate_core.h"
#include "core/host/view_model_set.h"

namespace brendolax::host {

void InstallLibraryDelegates(const ViewModelSet &models, std::shared_ptr<DelegateCore> core);

// The same over the facade, whose library takes media off the upload screen
// from then on. The facade must outlive the view models.
void InstallLibraryDelegates(const ViewModelSet &models, facade::BrendolaxCore &facade);

}  // namespace brendolax::host
