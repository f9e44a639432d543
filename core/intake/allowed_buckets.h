// The buckets (Android) or albums (iOS) whose media are backed up, held in
// memory: the first read reconciles the host's sources with the stored folders,
// and the list then stays until a media-source switch invalidates it. An empty
// list allows every bucket only on a host without buckets (the desktop); on a
// phone it means that every source is switched off.
//
// Reads share a lock; the filling runs under the writer lock, so the
// reconciliation's host and repository calls happen while every other reader
// waits. This lock is always taken before the repository's.
#pragma once

#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/repo/repo.h"
#include "core/intake/bucket_reconciliation.h"

namespace brendolax::intake {

// Whether the host files its media in buckets or albums (the phones).
bool HostHasBuckets(std::string_view platform_name);

// Whether `allowed`, as AllowedBuckets gave it on the host named `platform_name`, lets
// media of `bucket` in.
bool AllowsBucket(const std::vector<std::string>& allowed, std::string_view bucket,
                  std::string_view platform_name);

class AllowedBuckets {
 public:
  // `platform_name` is asked at each filling (its failure counts as no name);
  // every argument must outlive the cache.
  AllowedBuckets(BucketReconciler& reconciler, std::function<std::string()> platform_name,
                 std::shared_ptr<db::Repo> repo, base::Logger logger)
      : reconciler_(reconciler),
        platform_name_(std::move(platform_name)),
        repo_(std::move(repo)),
        logger_(std::move(logger)) {}

  // The cached list, filled when empty. When the reconciliation fails, the
  // enabled folders already stored answer this read and nothing is cached, so
  // the next read tries again; the error comes back only when those cannot be
  // read either.
  base::Result<std::vector<std::string>> Get();
  void Invalidate();

 private:
  base::Result<std::vector<std::string>> StoredEnabledFolders(base::Error failure);

  BucketReconciler& reconciler_;
  const std::function<std::string()> platform_name_;
  std::shared_ptr<db::Repo> repo_;
  base::Logger logger_;
  std::shared_mutex mu_;
  std::optional<std::vector<std::string>> cached_;
};

}  // namespace brendolax::intake
