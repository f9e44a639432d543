/*
 * Finds the media whose chosen representation is not in the cache, then fetches and stores them
 * one by one. The scan comes first so that the observer learns the total before any download. Both
 * passes build the cache key with BulkKey, so what the scan looks for is what the second pass
 * stores.
 */
#include "core/sharing/bulk_download.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "core/base/format.h"
#include "core/cache/key.h"
#include "core/utils/run/timing.h"

namespace brendolax::sharing {
namespace {

constexpr std::array<std::string_view, 4> kBulkReps = {"orig", "1920le", "250h", "150sq"};

// The item's key, or none for an "orig" whose medium is gone.
std::optional<cache::Key> BulkKey(db::Repo &repo, const base::Context &ctx, std::string_view rep,
                                  int64_t id) {
  // These keys need only the name and the id; an "orig" key also holds the file name and so costs
  // a read of the medium.
  if (rep != "orig") return cache::NewPhotoRepKey(rep, id);
  const std::optional<db::Medium> medium = repo.FindMediaById(ctx, id);
  if (!medium) return std::nullopt;
  return cache::NewOrigKey(id, medium->file_name);
}

}  // namespace

base::Result<> BulkDownload::CacheAllReps(const base::Context &ctx, std::string_view rep,
                                          app::AsyncTaskObserver &observer) {
  parts_.logger.Debug("called CacheAllReps", "rep", rep);
  return utils::MeasureDurationE(parts_.logger, "CacheAllReps",
                                 [&] { return Run(ctx, rep, observer); });
}

base::Result<> BulkDownload::Run(const base::Context &ctx, std::string_view rep,
                                 app::AsyncTaskObserver &observer) {
  // Checked before the name, so an offline call with a bad `rep` reports the connection.
  if (media_.host.GetConnectionType() == "offline") return base::Error("need internet connection");
  if (std::ranges::find(kBulkReps, rep) == kBulkReps.end())
    return base::Errorf("invalid rep value: %s", rep);
  const std::vector<int64_t> ids = BX_TRY(parts_.repo.GetCacheableMedia(ctx));

  observer.SetMessage("Scanning");
  std::vector<int64_t> missing;
  for (const int64_t id : ids) {
    const std::optional<cache::Key> key = BulkKey(parts_.repo, ctx, rep, id);
    if (key && !parts_.cache.Has(*key)) missing.push_back(id);
  }
  observer.SetTotal(static_cast<int64_t>(missing.size()));

  // `k` counts from 1 because it is also the progress value.
  for (size_t k = 1; k <= missing.size(); ++k) {
    const int64_t id = missing[k - 1];
    // Built anew because a medium can be deleted while earlier ones download. Such an item is
    // passed over without a report, so progress may jump, from 1 to 3 for instance.
    const std::optional<cache::Key> key = BulkKey(parts_.repo, ctx, rep, id);
    if (!key) continue;
    const std::vector<uint8_t> bytes =
        BX_TRY(requests_.Supply(ctx, cache::Request{.id = id, .rep = std::string(rep)}));
    // Progress is reported only after the store, and a later run skips the items that were stored
    // before a failure.
    BX_TRY(cache::PutByteSlice(parts_.cache, bytes, *key));
    observer.SetFinished(static_cast<int64_t>(k));
  }
  return base::Ok();
}

}  // namespace brendolax::sharing
