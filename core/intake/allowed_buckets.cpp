/*
 * Keeps the list of allowed buckets in memory and decides whether a bucket is on such a list. Get
 * determines the list through the reconciler on first use and keeps it until Invalidate. When that
 * fails, the enabled folders in the repository answer instead and nothing is cached, so the next
 * Get tries again.
 */
#include "core/intake/allowed_buckets.h"

#include <algorithm>
#include <mutex>

#include "core/base/format.h"
#include "core/utils/number/id_list.h"

namespace brendolax::intake {

bool HostHasBuckets(std::string_view platform_name) {
  return platform_name == "android" || platform_name == "iOS";
}

bool AllowsBucket(const std::vector<std::string>& allowed, std::string_view bucket,
                  std::string_view platform_name) {
  // An empty list allows nothing on "android" and "iOS", and everything on other platforms.
  if (allowed.empty()) return !HostHasBuckets(platform_name);
  return std::ranges::find(allowed, bucket) != allowed.end();
}

base::Result<std::vector<std::string>> AllowedBuckets::Get() {
  {
    std::shared_lock lock(mu_);
    if (cached_) return *cached_;
  }
  std::unique_lock lock(mu_);
  // Another thread may have filled the cache between the release of the shared lock and this one.
  // The exclusive lock is then held while the list is determined, so an Invalidate in that time
  // waits and clears the result afterwards.
  if (cached_) return *cached_;
  const base::Context& ctx = base::Context::Background();
  auto determined = reconciler_.DetermineAllowedBuckets(ctx, platform_name_());
  if (!determined) return StoredEnabledFolders(std::move(determined).error());
  logger_.Debug("determining allowed buckets: " + utils::Join(*determined, ","));
  cached_ = *determined;
  return *std::move(determined);
}

base::Result<std::vector<std::string>> AllowedBuckets::StoredEnabledFolders(base::Error failure) {
  // An empty list would allow every bucket, the disabled ones too, until the
  // next switch: the stored switches answer instead, for this read only.
  auto folders = repo_->GetSyncDirectories(base::Context::Background());
  // With both sources failing, the caller gets the first failure, not that of the repository read.
  if (!folders) return base::Errorf("determine allowed buckets: %w", failure);
  std::vector<std::string> enabled;
  for (const db::SyncFolder& folder : *folders) {
    if (folder.enabled) enabled.push_back(folder.directory);
  }
  logger_.Warn("allowed buckets not determined, using the stored folders", "err", failure,
               "buckets", utils::Join(enabled, ","));
  return enabled;
}

void AllowedBuckets::Invalidate() {
  std::unique_lock lock(mu_);
  cached_.reset();
}

}  // namespace brendolax::intake
