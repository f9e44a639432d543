/*
 * Exports the library into a folder and estimates beforehand how much that would download. An
 * export checks the login and the target, pulls remote changes, turns the downloadable media into
 * tasks with their paths, folds each download result into one report and finally builds the
 * collection folders over the files. A failed download is noted in the report and the run goes on,
 * whereas a cancellation ends it before the collections are built. Cancellation travels as an
 * error through the inner steps and becomes an empty result in Export.
 */
#include "core/sharing/export.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/base/format.h"
#include "core/sharing/export_files.h"
#include "core/sharing/export_names.h"
#include "core/utils/path_error.h"
#include "core/utils/run/timing.h"

namespace brendolax::sharing {

using base::Errorf;
using base::Result;

namespace {

// Tells a stopped download from a failed one, because a stopped one must not land among the failed
// ids.
bool IsCancellation(const std::optional<base::Error>& err) {
  return err && err->Is(base::ErrCanceled());
}

}  // namespace

Exporter::Exporter(ExportServices services) : s_(std::move(services)) {}

// The remote id names the exported file, so a medium without one is refused here. Both path
// lookups dereference remote_id on the strength of this check.
Result<db::Medium> Exporter::ExportableMedium(const base::Context& ctx, int64_t id) const {
  auto medium = s_.repo->FindMediaById(ctx, id);
  // An ended context finds nothing: say why rather than that the medium is gone.
  if (auto ended = ctx.Err(); !medium && ended) return *std::move(ended);
  if (!medium) return Errorf("could not find media with id: %d", id);
  if (!medium->remote_id) return Errorf("media with id %d has no remote id", id);
  return *std::move(medium);
}

Result<std::string> Exporter::FindExportPath(const base::Context& ctx, const std::string& target,
                                             int64_t id) const {
  return utils::MeasureDurationV(s_.logger, "FindExportPath", [&]() -> Result<std::string> {
    const db::Medium medium = BX_TRY(ExportableMedium(ctx, id));
    return ExportMediaPath(target, *medium.remote_id, medium.file_name);
  });
}

Result<std::string> Exporter::FindSidecarExportPath(const base::Context& ctx,
                                                    const std::string& target, int64_t id,
                                                    int64_t type) const {
  return utils::MeasureDurationV(s_.logger, "FindSidecarExportPath", [&]() -> Result<std::string> {
    const db::Medium medium = BX_TRY(ExportableMedium(ctx, id));
    // Checked after the medium, so an unusable id is reported first even when the type is wrong
    // too.
    if (type != 0) return Errorf("unknown sidecar type: %d", type);
    return ExportSidecarPath(target, *medium.remote_id);
  });
}

Result<ExportRepost> Exporter::GetEstimatedExportSize(const base::Context& ctx) const {
  return utils::MeasureDurationV(
      s_.logger, "GetEstimatedExportSize", [&]() -> Result<ExportRepost> {
        // Pulled first, as in an export, so that the estimate counts the media an export would
        // find.
        BX_TRY(s_.pull_remote_changes(ctx));
        auto media = s_.repo->GetDownloadableMedia(ctx);
        if (!media) return Errorf("could not get downloadable media: %w", media.error());
        ExportRepost estimate;
        for (const db::Medium& medium : *media) {
          auto meta = medium.GetMetaData();
          // Metadata that cannot be read fails the whole estimate, while a medium that has none is
          // left out.
          if (!meta) return Errorf("could not get metadata: %w", meta.error());
          // Without a record there is neither a type nor a size to count.
          if (!*meta) continue;
          const auto size = static_cast<int64_t>((*meta)->file_size);
          if ((*meta)->media_type == api::MediaType::kVideo) {
            ++estimate.videos;
            estimate.videos_bytes += size;
          } else if ((*meta)->media_type == api::MediaType::kLive && medium.format == 0) {
            ++estimate.live_photos;
            // The record's size does not cover the video part, so a fixed amount is added: a 2 MiB
            // live photo counts as 2097152 + 3145728 = 5242880 bytes.
            estimate.live_photos_bytes += size + kLivePhotoVideoBytes;
          } else {
            // Also takes live media whose format is not 0; they get no video allowance.
            ++estimate.photos;
            estimate.photos_bytes += size;
          }
        }
        return estimate;
      });
}

Result<std::optional<DownloadReport>> Exporter::Export(const base::Context& ctx,
                                                       const std::string& target,
                                                       app::AsyncTaskObserver& observer) const {
  auto report = utils::MeasureDurationV(s_.logger, "Export",
                                        [&] { return ExportCtx(ctx, target, observer); });
  if (!report) {
    // Callers can thus tell the outcomes apart: an empty optional for a cancelled run, an error
    // for a failed one.
    if (report.error().Is(base::ErrCanceled())) return std::nullopt;
    return report.error();
  }
  return *std::move(report);
}

Result<> Exporter::PrepareTarget(const std::string& target) const {
  struct stat st {};
  // The target itself must exist already; just its two subfolders are made here. stat follows
  // symbolic links, so a link to a directory is accepted.
  if (::stat(target.c_str(), &st) != 0) return utils::PathError("stat", target, errno);
  if (!S_ISDIR(st.st_mode)) return Errorf("%s is not a directory", target);
  if (auto made = MakeExportDir(target + "/media"); !made) {
    return Errorf("could not create media directory: %w", made.error());
  }
  if (auto made = MakeExportDir(target + "/collections"); !made) {
    return Errorf("could not create collections directory: %w", made.error());
  }
  return base::Ok();
}

// A result cancelled as a whole leaves the report untouched. A skipped file counts neither as
// downloaded nor as failed.
bool Exporter::Record(const DownloadResult& result, DownloadReport& report) const {
  if (IsCancellation(result.err)) return false;
  bool cancelled = false;
  if (result.skipped) {
    s_.logger.Debug("skipping download, already exists", "id", result.media_id);
  } else if (result.err) {
    s_.logger.Error("failed to download original media", "id", result.media_id, "err", *result.err);
    report.failed_ids.push_back(result.media_id);
  } else {
    report.downloaded_ids.push_back(result.media_id);
    // Sidecar paths go into the same list, so it cannot be matched to downloaded_ids by index: one
    // medium with one sidecar gives one id and two paths.
    report.downloaded_paths.push_back(result.file_path.value_or(""));
    s_.logger.Info("downloaded original media", "id", result.media_id);
  }
  // Runs for skipped and failed originals as well. An id may therefore appear in failed_ids more
  // than once, or in both id lists when the original succeeded and a sidecar failed.
  for (const SidecarResult& sidecar : result.sidecars) {
    if (IsCancellation(sidecar.err)) {
      // Remembered instead of returned at once, so that the remaining sidecars still reach the
      // report.
      cancelled = true;
    } else if (sidecar.err) {
      s_.logger.Error("failed to download sidecar", "id", result.media_id, "err", *sidecar.err);
      report.failed_ids.push_back(result.media_id);
    } else if (sidecar.file_path) {
      report.downloaded_paths.push_back(*sidecar.file_path);
    }
  }
  return !cancelled;
}

Result<DownloadReport> Exporter::ExportCtx(const base::Context& ctx, const std::string& target,
                                           app::AsyncTaskObserver& observer) const {
  s_.logger.Debug("called Export");
  return utils::MeasureDurationV(s_.logger, "ExportCtx", [&]() -> Result<DownloadReport> {
    // Comes before anything touches the target folder or the service.
    if (auto logged_in = s_.required_logged_in(); !logged_in) {
      s_.logger.Warn("export", "err", logged_in.error().Message());
      return logged_in.error();
    }
    BX_TRY(PrepareTarget(target));
    BX_TRY(s_.pull_remote_changes(ctx));
    auto media = s_.repo->GetDownloadableMedia(ctx);
    if (!media) return Errorf("could not get downloadable media: %w", media.error());
    // The total counts media, not files; sidecars do not add to it.
    observer.SetTotal(static_cast<int64_t>(media->size()));

    std::vector<DownloadTask> tasks;
    tasks.reserve(media->size());
    for (db::Medium& medium : *media) {
      auto path = FindExportPath(ctx, target, medium.id);
      // One path that cannot be found ends the export before any download starts.
      if (!path) return Errorf("could not find export path: %w", path.error());
      tasks.push_back({std::move(medium), *std::move(path)});
    }

    DownloadReport report;
    bool cancelled = false;
    int64_t finished = 0;
    // The callback runs on this thread, so report, cancelled and finished need no lock although
    // several workers download.
    DownloadAll(ctx, target, tasks, [&](const DownloadResult& result) {
      observer.SetMessage(result.file_name);
      if (!Record(result, report)) cancelled = true;
      // Skipped and failed media count as finished too, so progress reaches the total unless
      // downloads are cancelled.
      if (!IsCancellation(result.err)) ++finished;
      observer.SetFinished(finished);
    });
    // The report is dropped, but files already completed stay in the target and a later run skips
    // them.
    if (cancelled) return base::ErrCanceled();

    if (auto restored = RestoreCollectionsCtx(ctx, target, observer); !restored) {
      return Errorf("failed to restore collections: %w", restored.error());
    }
    return report;
  });
}

}  // namespace brendolax::sharing
