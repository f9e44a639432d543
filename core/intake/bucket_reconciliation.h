// The media sources of a phone kept in step with its buckets (Android) or
// albums (iOS): stale Android buckets lose their folder row, new buckets and
// albums get one, and the enabled ones are the buckets the intake may take
// media from. Other hosts have no sources of this kind: their list is empty,
// which allows every bucket.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/repo/repo.h"
#include "core/intake/sync_screens.h"
#include "core/platform/platform.h"

namespace brendolax::intake {

// The switch of a new Android bucket: on for names holding "dcim", "camera" or
// "pictures" in any case.
bool DirectoryDefaultEnabled(std::string_view bucket);

class BucketReconciler {
 public:
  // The host is the one the shell handed over, so that its phone extensions are
  // reachable. Every argument must outlive the reconciler.
  BucketReconciler(std::shared_ptr<db::Repo> repo, platform::Platform& host,
                   const SyncScreens& screens, base::Logger logger)
      : repo_(std::move(repo)), host_(host), screens_(screens), logger_(std::move(logger)) {}

  // The enabled sources after the reconciliation, in no particular order; fails
  // only when the stored folders cannot be read. The settings screen gets every
  // source's switch.
  base::Result<std::vector<std::string>> DetermineAllowedBuckets(const base::Context& ctx,
                                                                 std::string_view platform_name);

 private:
  base::Result<std::vector<std::string>> ReconcileAndroid(const base::Context& ctx,
                                                          platform::AndroidPlatform* host);
  base::Result<std::vector<std::string>> ReconcileIos(const base::Context& ctx,
                                                      platform::IOSPlatform* host);
  std::optional<std::vector<std::string>> AndroidBuckets(platform::AndroidPlatform* host);
  std::vector<std::string> IosAlbums(platform::IOSPlatform* host);
  // A folder for each name that has none; a failed insert counts the name as
  // disabled.
  void AddMissing(const base::Context& ctx, const std::vector<std::string>& names, bool android,
                  std::map<std::string, bool>& switches);
  base::Result<std::vector<db::SyncFolder>> Folders(const base::Context& ctx);
  std::vector<std::string> Enabled(const std::map<std::string, bool>& switches) const;

  std::shared_ptr<db::Repo> repo_;
  platform::Platform& host_;
  const SyncScreens& screens_;
  base::Logger logger_;
};

}  // namespace brendolax::intake
