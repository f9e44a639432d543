// What the delegates of the library screens (grid and viewer, albums, search)
// ask of the core: the facade's operations they forward to, and the repository
// and media cache the viewer's data is read from. One implementation forwards
// to the facade; tests give their own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app/async_task_observer.h"
#include "core/app/media_item.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/cache/cache.h"
#include "core/db/repo/repo.h"
#include "core/facade/list_records.h"
#include "core/library/search_filters.h"
#include "core/sharing/collection_records.h"

namespace brendolax::host {

using MediaIdSpan = std::span<const int64_t>;

// A medium's details as the details panel shows them, in the user's language.
struct MediumDetails {
  std::string size_human;
  std::string name;
  std::string dimensions;
  std::string date;
  std::string week_day;
  std::string time;
  std::string time_zone;
  std::string camera;
  std::string capture_details;
  std::string description;
  std::optional<std::pair<double, double>> gps;  // latitude, longitude
};

// The maintenance task that syncs, indexes every medium and clusters the faces.
inline constexpr std::string_view kSearchIndexerTask = "Run Search Indexer";

class DelegateCore {
 public:
  virtual ~DelegateCore() = default;

  virtual db::Repo &repo() = 0;
  virtual cache::Cache &cache() = 0;
  virtual const base::Logger &logger() = 0;

  // ---- Media actions and edits ----
  virtual base::Result<> LikeItems(MediaIdSpan ids) = 0;
  virtual base::Result<> UnLikeItems(MediaIdSpan ids) = 0;
  virtual base::Result<> HideItems(MediaIdSpan ids) = 0;
  virtual base::Result<> UnHideItems(MediaIdSpan ids) = 0;
  virtual base::Result<> TrashItems(MediaIdSpan ids) = 0;
  virtual base::Result<> UnTrashItems(MediaIdSpan ids) = 0;
  virtual base::Result<> DeleteItem(int64_t id) = 0;
  virtual base::Result<> UpdateMediaDescription(int64_t id, std::string_view text) = 0;
  virtual base::Result<> UpdateMediaTimestamp(int64_t id, int64_t unix_seconds) = 0;
  virtual base::Result<> UpdateMediaGPS(int64_t id, double latitude, double longitude) = 0;
  virtual base::Result<> RemoveMediaGPS(int64_t id) = 0;

  // ---- Reads of one medium ----
  virtual std::optional<app::MediaItem> GetItem(int64_t id) = 0;
  virtual bool ItemHasCollections(int64_t id) = 0;
  virtual std::optional<MediumDetails> GetMetaData(int64_t id) = 0;
  virtual base::Result<std::vector<library::SearchLabel>> GetSearchLabels(int64_t id) = 0;
  // The host's address of the medium's own file, or empty; may wait for the
  // host.
  virtual std::string ReceiveLocalUrl(const db::Medium &medium) = 0;
  // The same, dropping a local reference the host no longer knows.
  virtual base::Result<std::string> ReceiveLocalUrlAndClearStaleReference(
      const base::Context &ctx, const db::Medium &medium) = 0;
  virtual std::string GetVideoUrl(int64_t id) = 0;
  // Queues a representation by its display name ("thumb_square", "large") with
  // the cache worker, on the deferred lane or the immediate one.
  virtual void RequestCache(int64_t id, std::string_view rep, bool deferred) = 0;

  // ---- Backup ----
  virtual std::string GetBackupMode() = 0;
  virtual base::Result<> AddToBackup(int64_t id) = 0;
  virtual base::Result<> AddToBackupBulk(MediaIdSpan ids) = 0;
  // Both leave a run already going alone.
  virtual void StartUploads() = 0;
  virtual void StartGridRemoteSync() = 0;

  // ---- Collections and folders (paths joined by "|||", the top being "") ----
  virtual base::Result<sharing::Collection> CreateCollection(const std::string &full_name) = 0;
  virtual base::Result<> DeleteCollection(int64_t id) = 0;
  virtual base::Result<> SetCollectionTitle(int64_t id, const std::string &title) = 0;
  virtual base::Result<> SetCollectionCover(int64_t id, int64_t media_id) = 0;
  virtual base::Result<> AddToCollection(int64_t id, MediaIdSpan ids) = 0;
  virtual base::Result<> RemoveFromCollection(int64_t id, MediaIdSpan ids) = 0;
  virtual base::Result<sharing::FolderTreeItemList> GetCollectionsAtPath(
      const std::string &path) = 0;
  virtual base::Result<> CreateFolder(const std::string &parent, const std::string &name) = 0;
  virtual base::Result<> DeleteFolder(const std::string &path) = 0;
  virtual base::Result<> RenameFolder(const std::string &path, const std::string &name) = 0;
  virtual base::Result<> MoveFolder(const std::string &path, const std::string &new_path) = 0;
  virtual base::Result<> MoveCollection(int64_t id, const std::string &path) = 0;

  // ---- Search ----
  virtual std::vector<library::Filter> GetSearchFilter() = 0;
  virtual std::vector<library::Filter> GetSearchAutocomplete(const base::Context &ctx,
                                                             std::string_view text) = 0;
  virtual base::Result<std::vector<facade::SearchCategory>> GetSearchCategories(
      const base::Context &ctx) = 0;
  virtual base::Result<std::vector<facade::SearchSample>> GetSearchSamples(
      const base::Context &ctx, std::string_view category_id) = 0;
  virtual base::Result<> MergePersons(const base::Context &ctx, MediaIdSpan person_ids) = 0;
  virtual base::Result<> RenamePerson(const base::Context &ctx, int64_t person_id,
                                      const std::string &name) = 0;
  virtual base::Result<> RunTask(const base::Context &ctx, std::string_view name,
                                 app::AsyncTaskObserver &observer) = 0;
};

}  // namespace brendolax::host
