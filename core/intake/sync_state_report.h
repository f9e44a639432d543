// What the sync line and the settings screen show after a run, from the
// library's counts, and the sync state that graphical shells read.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "core/account/account_records.h"
#include "core/app/observer_hub.h"
#include "core/base/log.h"
#include "core/db/repo/repo.h"
#include "core/intake/sync_screens.h"

namespace brendolax::intake {

class SyncStateReport {
 public:
  using Quota = std::function<std::optional<account::StorageQuota>()>;

  // `quota` answers nothing while nobody is logged in. Every argument must
  // outlive it.
  SyncStateReport(std::shared_ptr<db::Repo> repo, Quota quota, app::ObserverHub& hub,
                  const SyncScreens& screens, base::Logger logger)
      : repo_(std::move(repo)),
        quota_(std::move(quota)),
        hub_(hub),
        screens_(screens),
        logger_(std::move(logger)) {}

  // The sync line "finished" with the media waiting (0 when the counts cannot
  // be read, and then nothing else changes); the settings screen's storage,
  // counts and waiting media. The hub's sync state follows, so that shells read
  // the state of the last run.
  void UpdateSyncViewModelFromState();
  // "waiting" with the media waiting, else "completed" with 0, from the counts
  // now.
  app::SyncState CurrentSyncState();
  // The hub's sync state.
  app::SyncState GetSyncState();

 private:
  std::shared_ptr<db::Repo> repo_;
  Quota quota_;
  app::ObserverHub& hub_;
  const SyncScreens& screens_;
  base::Logger logger_;
};

}  // namespace brendolax::intake
