// add-file: single files into the library and queued whatever the backup mode, then a sync on this
// thread and the uploads, awaited. Every named file that did not go up is named with why.
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "cli/app.h"
#include "cli/commands.h"
#include "cli/upload_tally.h"
#include "core/crypto/hash.h"
#include "core/db/repo/repo_types.h"
#include "core/platform/media_type.h"
#include "core/platform/paths.h"
#include "core/utils/path_error.h"
#include "core/utils/time/file_times.h"

namespace brendolax::cli {

namespace {

// The medium that holds the file at `path` after the run: the one of its path, or, for a copy of
// another medium's file, that medium (the run merges a copy into it).
std::optional<db::Medium> MediumOf(App& app, const std::string& path) {
  db::Repo& repo = app.Core().Sources().repo;
  if (std::optional<db::Medium> medium = repo.FindMediaByLocalReference(app.Context(), path)) {
    return medium;
  }
  const base::Result<crypto::Bytes> sha1 = crypto::Sha1HashFile(path);
  if (!sha1) return std::nullopt;
  std::vector<db::Medium> same = repo.FindMediaBySha1(app.Context(), *sha1);
  if (same.empty()) return std::nullopt;
  return std::move(same.front());
}

// Why the file at `path` is not on the service after the run, or nothing when it is, or when its
// failure reached the tally (which names it).
std::optional<std::string> NotUploaded(App& app, const UploadTally& tally,
                                       const std::string& path) {
  const std::optional<db::Medium> medium = MediumOf(app, path);
  if (!medium) return "it was not taken into the library";
  if (tally.WentUp(medium->id) || tally.Failed(medium->id)) return std::nullopt;
  if (medium->state == db::kUploadStateUploaded) return std::nullopt;  // up before this run
  return base::Sprintf("it was not uploaded in this run (upload state %d)", medium->state);
}

}  // namespace

void RunAddFile(const Invocation& run) {
  // Asked, not told it is online: a background run started by that would take the queue before
  // these files are in it, and this command runs its own.
  auto app = App::New(run, ServiceUse::kReported);
  app->RequireLoggedIn();
  facade::BrendolaxCore& core = app->Core();
  std::vector<std::string> added;
  for (const std::string& arg : run.args) {
    // The reference outlives this working folder: a later sync started elsewhere must
    // still find the file.
    auto absolute = platform::AbsolutePath(arg);
    if (!absolute) app->FatalError(base::Errorf("cannot access file: %w", absolute.error()));
    const std::string& path = *absolute;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      app->FatalError(
          base::Errorf("cannot access file: %w", utils::PathError("stat", path, errno)));
    }
    auto oldest = utils::OldestTime(path);
    if (!oldest) app->FatalError(oldest.error());
    // A file of no kind the library holds would enter it as a medium of no type.
    const int type = platform::MediaType(path);
    if (type == platform::kMediaTypeNone) {
      app->FatalError(base::Errorf("unsupported file type: %s", path));
    }
    // Queued even while the backup mode is "manual": the user named this file to go up now.
    base::CancellableContext one = base::WithCancel(app->Context());
    auto queued =
        core.AddLocalMediaItemToBackup(one.ctx, path, oldest->UTC().FormatRFC3339(0), type, "");
    one.cancel();
    if (!queued) app->FatalError(queued.error());
    app->Info("file added successfully: " + path);
    added.push_back(path);
  }

  if (!app->ServiceAnswered()) {
    app->Error(app->Unreachable().Message());
    for (const std::string& path : added) {
      app->ErrorF("failed to upload %s: it waits for the next sync", path);
    }
    app->End(kExitFailed);
  }
  const auto tally = std::make_shared<UploadTally>();
  (void)core.RegisterDesktopSyncObserver(tally);
  // Outside the sync task's guard: it runs also while another run is going. It ends by resetting
  // failed uploads, so that a file that failed before is tried again.
  core.StartSyncBlocking(app->Context());
  core.StartUploads();
  core.WaitForUploads();

  int64_t untried = 0;
  for (const std::string& path : added) {
    if (const std::optional<std::string> why = NotUploaded(*app, *tally, path)) {
      app->ErrorF("failed to upload %s: %s", path, *why);
      ++untried;
    }
  }
  int status = ReportUploadFailures(*app, *tally, "add-file", untried);
  if (app->ReportSyncFailure()) status = kExitFailed;
  if (status != kExitDone) app->End(status);
}

}  // namespace brendolax::cli
