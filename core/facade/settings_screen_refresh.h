// Filling the settings screen from the core: the account, the storage and the media
// counts (each read through its guarded operation), the five backup switches as the
// settings hold them, the uploads waiting and the connection type, which the sync
// screen is given too.
#pragma once

#include "core/app/components.h"
#include "core/app/operation_guard.h"
#include "core/facade/account_area.h"
#include "core/viewmodels/screens/settings_view_model.h"
#include "core/viewmodels/screens/sync_view_model.h"

namespace brendolax::facade {

// A null settings screen is only logged; a null sync screen is skipped.
void RefreshSettingsViewModel(const app::Components& components, app::OperationGuard& guard,
                              AccountArea& account, screens::SettingsViewModel* settings,
                              screens::SyncViewModel* sync);

}  // namespace brendolax::facade
