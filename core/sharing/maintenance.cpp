/*
 * Offers a fixed table of maintenance tasks that are started by name. TaskNames lists the names,
 * and RunTaskCtx looks one up and runs its step with the caller's context and observer. A step
 * either works on the repository, the media cache, the server interface or the crash reporter held
 * by Maintenance, or hands over to a service hook, which may be unset. Steps that change search
 * labels or face data also invalidate the search samples.
 */
#include "core/sharing/maintenance.h"

#include <array>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/base/format.h"
#include "core/base/stop.h"

namespace brendolax::sharing {
namespace {

using Step = base::Result<> (*)(Maintenance &m, const base::Context &ctx,
                                app::AsyncTaskObserver &observer);

// The name is both what TaskNames lists and what RunTaskCtx compares, so it has to be unique and
// free of commas. The step is a plain function pointer: a lambda in the table cannot capture and
// gets its state through the Maintenance reference.
struct Task {
  std::string_view name;
  Step run;
};

// Turns an unset hook into an error the caller can show, instead of calling it. The hook's own
// result is passed on as it is.
template <class F>
base::Result<> CallService(const F &service, auto &&...args) {
  if (!service) return base::Error("task not available");
  return service(std::forward<decltype(args)>(args)...);
}

base::Result<> ClearTombstones(Maintenance &m, const base::Context &ctx, app::AsyncTaskObserver &) {
  return m.repo().ClearTombstoneMedia(ctx);
}

base::Result<> ClearMediaCache(Maintenance &m, const base::Context &, app::AsyncTaskObserver &) {
  return m.cache().RunCleanup(0);
}

// Checks the hook itself instead of using CallService, because the return value of cache_items is
// not used: once the hook is set, the task ends in success, and progress goes through the
// observer.
base::Result<> CacheThumbnails(Maintenance &m, const base::Context &ctx,
                               app::AsyncTaskObserver &observer, std::string_view rep) {
  if (!m.services().cache_items) return base::Error("task not available");
  m.services().cache_items(ctx, rep, observer);
  return base::Ok();
}

base::Result<> ReindexLabels(Maintenance &m, const base::Context &ctx,
                             app::AsyncTaskObserver &observer, int64_t type) {
  return CallService(m.services().reindex_label_type, ctx, type, observer);
}

// In the order users see them.
constexpr std::array<Task, 21> kTasks = {{
    {"Reset Local Cursor", [](Maintenance &m, const base::Context &ctx,
                              app::AsyncTaskObserver &) { return m.ResetLocalCursor(ctx); }},
    {"Run Search Indexer",
     [](Maintenance &m, const base::Context &ctx, app::AsyncTaskObserver &o) {
       return CallService(m.services().reindex, ctx, o);
     }},
    {"Clear Search Index", [](Maintenance &m, const base::Context &ctx,
                              app::AsyncTaskObserver &) { return m.ClearSearchIndex(ctx); }},
    {"Clear Tombstones", ClearTombstones},
    {"Reset Remote Cursor", [](Maintenance &m, const base::Context &ctx,
                               app::AsyncTaskObserver &) { return m.ResetRemoteCursor(ctx); }},
    {"Clear media cache", ClearMediaCache},
    {"Reset face clusters",
     [](Maintenance &m, const base::Context &ctx, app::AsyncTaskObserver &o) {
       return CallService(m.services().reset_face_clustering, ctx, o);
     }},
    {"Cluster unclustered faces",
     [](Maintenance &m, const base::Context &ctx, app::AsyncTaskObserver &o) {
       return CallService(m.services().cluster_faces, ctx, o);
     }},
    {"Delete duplicate media",
     [](Maintenance &m, const base::Context &ctx, app::AsyncTaskObserver &o) {
       return CallService(m.services().deduplicate, ctx, o);
     }},
    {"Boom!",
     [](Maintenance &m, const base::Context &, app::AsyncTaskObserver &) { return m.Boom(); }},
    {"Send Crash Report", [](Maintenance &m, const base::Context &,
                             app::AsyncTaskObserver &) { return m.SendCrashReport(); }},
    {"Cache square thumbnails",
     [](Maintenance &m, const base::Context &ctx, app::AsyncTaskObserver &o) {
       // The same name as one of the folders that PurgeCache removes; so is "1920le" below.
       return CacheThumbnails(m, ctx, o, "150sq");
     }},
    {"Cache 1920le thumbnails",
     [](Maintenance &m, const base::Context &ctx, app::AsyncTaskObserver &o) {
       return CacheThumbnails(m, ctx, o, "1920le");
     }},
    {"Purge cache", [](Maintenance &m, const base::Context &,
                       app::AsyncTaskObserver &) { return m.PurgeCache(); }},
    {"Clean OCR Labels",
     [](Maintenance &m, const base::Context &ctx,
        app::AsyncTaskObserver &) { return m.ClearSearchLabelsForType(ctx, kTextLabels); }},
    {"Reindex OCR Labels",
     [](Maintenance &m, const base::Context &ctx,
        app::AsyncTaskObserver &o) { return ReindexLabels(m, ctx, o, kTextLabels); }},
    {"Clean Classification Labels",
     [](Maintenance &m, const base::Context &ctx, app::AsyncTaskObserver &) {
       // Clears the labels without building new ones; that is left to the reindex task after it.
       // Repair Time Machine does both steps in one task for its label type.
       return m.ClearSearchLabelsForType(ctx, kThingLabels);
     }},
    {"Reindex Classification Labels",
     [](Maintenance &m, const base::Context &ctx, app::AsyncTaskObserver &o) {
       return ReindexLabels(m, ctx, o, kThingLabels);
     }},
    {"Remove all Face Data", [](Maintenance &m, const base::Context &ctx,
                                app::AsyncTaskObserver &) { return m.CleanFaceData(ctx); }},
    {"Repair Time Machine", [](Maintenance &m, const base::Context &ctx,
                               app::AsyncTaskObserver &o) { return m.RepairTimeMachine(ctx, o); }},
    {"Count 100", [](Maintenance &m, const base::Context &ctx,
                     app::AsyncTaskObserver &o) { return m.Count100(ctx, o); }},
}};

// With the error code, remove_all does not throw for a file system error, so the caller can go on
// to the next folder. A folder that does not exist is no error.
void RemoveCacheFolder(const base::Logger &logger, const std::filesystem::path &folder) {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  if (ec) logger.Error("failed to clear cache", "err", ec.message());
}

}  // namespace

std::string Maintenance::TaskNames() const {
  logger_.Debug("called TaskNames");
  std::string names;
  for (const Task &task : kTasks) {
    // The separator goes before each name but the first, so the list has no trailing comma.
    if (!names.empty()) names += ',';
    names += task.name;
  }
  return names;
}

base::Result<> Maintenance::RunTaskCtx(const base::Context &ctx, std::string_view name,
                                       app::AsyncTaskObserver &observer) {
  logger_.Debug("called RunTask", "taskName", name);
  for (const Task &task : kTasks) {
    // The match is exact, including letter case and spaces.
    if (task.name == name) return task.run(*this, ctx, observer);
  }
  return base::Error("invalid task name");
}

// When the first reset fails, the media cursor is left as it was; the message tells which of the
// two steps failed.
base::Result<> Maintenance::ResetLocalCursor(const base::Context &ctx) {
  if (auto reset = repo_.ResetSyncFoldersLastScan(ctx); !reset)
    return base::Errorf("failed to reset last scan for sync directories: %w", reset.error());
  if (auto set = repo_.SetSetting(ctx, "localMediaCursor", ""); !set)
    return base::Errorf("failed to reset local media cursor: %w", set.error());
  return base::Ok();
}

// The reset times itself and invalidates the search samples once it is done.
base::Result<> Maintenance::ClearSearchIndex(const base::Context &ctx) {
  return CallService(services_.reset_search_index, ctx);
}

// Stops at the first key that cannot be written. The keys before it stay reset, and a rerun simply
// writes them again.
base::Result<> Maintenance::ResetRemoteCursor(const base::Context &ctx) {
  for (std::string_view key : {"remoteCollectionCursor", "remoteMediaCursor",
                               "remoteSearchLabelCursor", "remoteCollectionMediaCursor"}) {
    BX_TRY(repo_.SetSetting(ctx, key, ""));
  }
  return base::Ok();
}

base::Result<> Maintenance::Boom() {
  // The step's own boundary records the fault as a crash, so the task ends
  // normally.
  crash_.Protect([] { throw std::runtime_error("boom: crash capture test"); });
  return base::Ok();
}

// Unlike Boom, this throws nothing: the message and the stack of this call go straight to the
// crash reporter.
base::Result<> Maintenance::SendCrashReport() {
  crash_.CaptureCrashWithTrace("something stupid happened", base::CurrentStack());
  return base::Ok();
}

// Works as far as it can: a failure is logged, the remaining folders are still tried, and the task
// itself reports success.
base::Result<> Maintenance::PurgeCache() {
  logger_.Info("purging cache access stat");
  if (auto cleared = cache_.ClearAll(); !cleared)
    logger_.Error("failed to clear cache stats", "err", cleared.error().Message());
  const std::filesystem::path root(cache_dir_);
  // Only the listed folders are removed, not the whole cache directory, so the "face" and
  // "clusters" folders stay until CleanFaceData removes them.
  const std::pair<std::string_view, std::string_view> folders[] = {
      {"150sq", "purging 150sq"},  {"250h", "purging 250h"}, {"1920le", "purging 1920le"},
      {"chunk", "purging chunks"}, {"orig", "purging orig"},
  };
  for (const auto &[folder, line] : folders) {
    logger_.Info(line);
    RemoveCacheFolder(logger_, root / folder);
  }
  return base::Ok();
}

// The samples are invalidated last, after both the relations and the index state of the type have
// been changed.
base::Result<> Maintenance::ClearSearchLabelsForType(const base::Context &ctx, int64_t label_type) {
  BX_TRY(repo_.DeleteMediaRelationsForLabelType(ctx, label_type));
  BX_TRY(repo_.ResetIndexForLabelType(ctx, label_type));
  InvalidateSearchSamples("search labels cleared");
  return base::Ok();
}

// The old labels have to be gone before the reindexing starts, so a failed clear ends the task
// here.
base::Result<> Maintenance::RepairTimeMachine(const base::Context &ctx,
                                              app::AsyncTaskObserver &observer) {
  BX_TRY(ClearSearchLabelsForType(ctx, kTimeLabels));
  return CallService(services_.reindex_label_type, ctx, kTimeLabels, observer);
}

base::Result<> Maintenance::CleanFaceData(const base::Context &ctx) {
  // Invalidates the samples on each way out, early error returns included, since a later step can
  // fail after earlier ones have already removed data. As a local class it may call the private
  // members that this method can call.
  struct Invalidate {
    Maintenance &m;
    ~Invalidate() { m.InvalidateSearchSamples("face data cleaned"); }
  } invalidate{*this};

  auto clusters = repo_.GetRemoteClusters(ctx);
  if (!clusters) return base::Errorf("failed to get clusters: %w", clusters.error());
  std::vector<api::ID> ids;
  ids.reserve(clusters->size());
  for (const int64_t id : *clusters) ids.emplace_back(id);
  // The server comes first: if either of its two calls fails, the local embeddings and the face
  // folders are still untouched. The request is also made when there are no clusters, with an
  // empty list.
  if (auto removed = api_.RemoveSearchLabels(ctx, ids); !removed)
    return base::Errorf("failed to remove clusters from server: %w", removed.error());
  if (auto purged = api_.PurgeDeletedSearchLabels(ctx); !purged)
    return base::Errorf("failed to purge deleted clusters from server: %w", purged.error());
  if (auto cleared = repo_.ClearFaceEmbeddings(ctx); !cleared)
    return base::Errorf("failed to clear face embeddings: %w", cleared.error());
  // Leftover files do not fail the task; unlike in PurgeCache, the error is not logged either.
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(cache_dir_) / "face", ignored);
  std::filesystem::remove_all(std::filesystem::path(cache_dir_) / "clusters", ignored);
  return base::Ok();
}

base::Result<> Maintenance::Count100(const base::Context &ctx, app::AsyncTaskObserver &observer) {
  observer.SetTotal(100);
  for (int i = 0; i < 100; ++i) {
    // The wait must return true only when the context has ended, because its error is then
    // dereferenced. Without a cancellation the loop takes about 100 seconds.
    if (services_.wait(ctx, std::chrono::seconds(1))) return *ctx.Err();
    observer.SetFinished(i);
    observer.SetMessage(base::Sprintf("Counting %d", i));
  }
  return base::Ok();
}

// Here an unset hook is passed over in silence, unlike in CallService. No result is returned,
// which suits the call from the destructor in CleanFaceData.
void Maintenance::InvalidateSearchSamples(std::string_view reason) {
  if (services_.invalidate_search_samples) services_.invalidate_search_samples(reason);
}

}  // namespace brendolax::sharing
