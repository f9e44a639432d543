// A media source switched on or off by a shell. Every switch makes the
// allowed-bucket list be worked out again on its next use. A source switched on
// is rescanned at once; one switched off stops the sync and upload runs and
// loses its media that never reached the service (uploaded ones stay, with
// their bucket).
#pragma once

#include <cstdint>
#include <memory>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/repo/repo.h"
#include "core/intake/allowed_buckets.h"
#include "core/intake/background_runs.h"
#include "core/intake/folder_rescan.h"
#include "core/intake/sync_state_report.h"

namespace brendolax::intake {

class MediaSources {
 public:
  // Every argument must outlive the sources.
  MediaSources(std::shared_ptr<db::Repo> repo, AllowedBuckets& buckets, FolderRescan& rescan,
               BackgroundRuns& runs, SyncStateReport& report, base::Logger logger)
      : repo_(std::move(repo)),
        buckets_(buckets),
        rescan_(rescan),
        runs_(runs),
        report_(report),
        logger_(std::move(logger)) {}

  // The switch stays stored when the rescan or the deletion after it fails;
  // the sync line and the grid are refreshed only when both went through.
  base::Result<> SetEnabled(const base::Context& ctx, int64_t id, bool enabled);

 private:
  base::Result<> DropNotUploaded(const base::Context& ctx, const std::string& directory);

  std::shared_ptr<db::Repo> repo_;
  AllowedBuckets& buckets_;
  FolderRescan& rescan_;
  BackgroundRuns& runs_;
  SyncStateReport& report_;
  base::Logger logger_;
};

}  // namespace brendolax::intake
