// Export of the library into a folder: every medium the service holds (uploaded
// or trashed) downloaded once and decrypted into {target}/media, named after
// its service id, and beside it {target}/collections, a tree of folders along
// the collections' folder paths holding hard links to those files, with a trash
// folder and a folder for media in no collection.
//
// A run over a folder an earlier run wrote downloads only the files that are
// missing and adds only the links that are missing. A download is written
// beside its file and renamed onto it once complete, so a file present under
// its final name is whole, and a link that already names the medium's file
// counts as made. Folders are made 0700 and files 0600.
//
// Four workers download at the same time; the observer is told only on the
// caller's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/api_client.h"
#include "core/app/async_task_observer.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/queries/grid_queries.h"
#include "core/db/queries/medium.h"
#include "core/db/repo/repo.h"
#include "core/sharing/export_records.h"

namespace brendolax::sharing {

inline constexpr int kExportWorkers = 4;
// What the estimate adds for the video part of each live photo.
inline constexpr int64_t kLivePhotoVideoBytes = 3 * 1024 * 1024;

// What the export needs of the rest of the core.
struct ExportServices {
  std::shared_ptr<db::Repo> repo;
  std::shared_ptr<const api::ApiClient> client;
  // Fails with "requires logged in account" unless an account is logged in.
  std::function<base::Result<>()> required_logged_in;
  // Pulls the service's changes once, waiting for a sync that runs.
  std::function<base::Result<>(const base::Context&)> pull_remote_changes;
  // The text of a translation key in the current language.
  std::function<std::string(std::string_view key)> translate;
  base::Logger logger;
};

class Exporter {
 public:
  explicit Exporter(ExportServices services);

  // {target}/media/{service id}{extension} of the medium with local id `id`.
  [[nodiscard]] base::Result<std::string> FindExportPath(const base::Context& ctx,
                                                         const std::string& target,
                                                         int64_t id) const;
  // Sidecar type 0, the video part of a live photo: {target}/media/{service
  // id}.MOV.
  [[nodiscard]] base::Result<std::string> FindSidecarExportPath(const base::Context& ctx,
                                                                const std::string& target,
                                                                int64_t id, int64_t type) const;

  // Counts and bytes of what an export would download, from the metadata
  // records.
  [[nodiscard]] base::Result<ExportRepost> GetEstimatedExportSize(const base::Context& ctx) const;

  // ExportCtx, with no report and no error when `ctx` was cancelled.
  [[nodiscard]] base::Result<std::optional<DownloadReport>> Export(
      const base::Context& ctx, const std::string& target, app::AsyncTaskObserver& observer) const;
  [[nodiscard]] base::Result<DownloadReport> ExportCtx(const base::Context& ctx,
                                                       const std::string& target,
                                                       app::AsyncTaskObserver& observer) const;

  // Builds the collection folders over the media folder an export wrote. The
  // observer is not told.
  [[nodiscard]] base::Result<> RestoreCollections(const base::Context& ctx,
                                                  const std::string& target,
                                                  app::AsyncTaskObserver& observer) const;
  [[nodiscard]] base::Result<> RestoreCollectionsCtx(const base::Context& ctx,
                                                     const std::string& target,
                                                     app::AsyncTaskObserver& observer) const;

 private:
  struct DownloadTask {
    db::Medium medium;
    std::string path;
  };
  struct SidecarResult {
    std::optional<std::string> file_path;
    std::string file_name;
    std::optional<base::Error> err;
  };
  struct DownloadResult {
    int64_t media_id = 0;
    std::optional<std::string> file_path;
    std::optional<base::Error> err;
    bool skipped = false;
    std::string file_name;
    std::vector<SidecarResult> sidecars;
  };

  [[nodiscard]] base::Result<db::Medium> ExportableMedium(const base::Context& ctx,
                                                          int64_t id) const;
  [[nodiscard]] base::Result<> PrepareTarget(const std::string& target) const;
  // Hands `on_result` one result per task on the caller's thread, as the
  // workers finish them.
  void DownloadAll(const base::Context& ctx, const std::string& target,
                   const std::vector<DownloadTask>& tasks,
                   const std::function<void(const DownloadResult&)>& on_result) const;
  DownloadResult Download(const base::Context& ctx, const std::string& target,
                          const DownloadTask& task) const;
  std::vector<SidecarResult> DownloadMissingSidecars(const base::Context& ctx,
                                                     const std::string& target,
                                                     const db::Medium& medium) const;
  // Adds one result to the report; false for a cancelled one.
  bool Record(const DownloadResult& result, DownloadReport& report) const;

  // The folder of a collection's stored name, made when missing.
  [[nodiscard]] base::Result<std::string> BuildCollectionDirectory(
      const std::string& target, const std::string& stored_name) const;
  // Links the medium and the video part of a live photo into `folder`.
  [[nodiscard]] base::Result<> LinkMedium(const std::string& target, const std::string& folder,
                                          const db::GetMediaWithoutCollectionRow& row) const;

  ExportServices s_;
};

}  // namespace brendolax::sharing
