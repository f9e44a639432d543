// The calls one remote sync makes, in the order it makes them: CoreSyncSteps
// makes them on the core's services.
#pragma once

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/search/indexer.h"
#include "core/sync/first_sync_stages.h"
#include "core/sync/remote_sync_service.h"

namespace brendolax::intake {

class SyncSteps {
 public:
  virtual ~SyncSteps() = default;
  // The account's names, storage and flags from the service.
  virtual base::Result<> FetchAccountInfo(const base::Context& ctx) = 0;
  virtual void RefreshSettingsScreen() = 0;
  // The settings changed here, to the service.
  virtual base::Result<> SyncSettings(const base::Context& ctx) = 0;
  // The remote labels, then (unless `initial`) every local change pushed.
  virtual base::Result<> SyncLocalChanges(const base::Context& ctx, sync::FirstSyncStages* stages,
                                          bool initial) = 0;
  virtual base::Result<> RepairAnonymousUploads(const base::Context& ctx,
                                                const sync::CountProgress& progress) = 0;
  // Every stream pulled, the hub told of each change.
  virtual base::Result<> SyncRemoteChanges(const base::Context& ctx,
                                           sync::FirstSyncStages* stages) = 0;
  // Time labels for the media the time indexer has not seen.
  virtual base::Result<> IndexTimeLabels(const base::Context& ctx,
                                         search::IndexObserver* observer) = 0;
};

}  // namespace brendolax::intake
