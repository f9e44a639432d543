// The steps of a remote sync on the core's services: the account service, the
// remote sync service with the hub as the observer of every pulled change, and
// the index service's time indexer. The settings push and the settings screen's
// refresh belong to the settings object and the host; until they are handed
// over, the push sends nothing and the refresh does nothing.
#pragma once

#include <functional>

#include "core/app/components.h"
#include "core/app/hub_collection_observer.h"
#include "core/intake/sync_steps.h"

namespace brendolax::intake {

class CoreSyncSteps final : public SyncSteps {
 public:
  using Push = std::function<base::Result<>(const base::Context&)>;

  // `components` must outlive the steps.
  CoreSyncSteps(const app::Components& components, Push settings_push,
                std::function<void()> refresh_settings);

  base::Result<> FetchAccountInfo(const base::Context& ctx) override;
  void RefreshSettingsScreen() override;
  base::Result<> SyncSettings(const base::Context& ctx) override;
  base::Result<> SyncLocalChanges(const base::Context& ctx, sync::FirstSyncStages* stages,
                                  bool initial) override;
  base::Result<> RepairAnonymousUploads(const base::Context& ctx,
                                        const sync::CountProgress& progress) override;
  base::Result<> SyncRemoteChanges(const base::Context& ctx,
                                   sync::FirstSyncStages* stages) override;
  base::Result<> IndexTimeLabels(const base::Context& ctx,
                                 search::IndexObserver* observer) override;

 private:
  const app::Components& components_;
  Push settings_push_;
  std::function<void()> refresh_settings_;
  app::HubCollectionObserver collections_;
};

}  // namespace brendolax::intake
