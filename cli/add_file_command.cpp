// add-file: single files into the library, then a sync on this thread and the uploads, awaited.
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "cli/app.h"
#include "cli/commands.h"
#include "core/platform/media_type.h"
#include "core/platform/paths.h"
#include "core/utils/file_times.h"
#include "core/utils/path_error.h"

namespace brendolax::cli {

void RunAddFile(const Invocation& run) {
  auto app = App::New(run);
  app->RequireLoggedIn();
  facade::BrendolaxCore& core = app->Core();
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
    base::CancellableContext one = base::WithCancel(app->Context());
    auto added = core.AddLocalMediaItem(one.ctx, path, oldest->UTC().FormatRFC3339(0), type, "");
    one.cancel();
    if (!added) app->FatalError(added.error());
    app->Info("file added successfully: " + path);
  }
  // Outside the sync task's guard: it runs also while another run is going.
  core.StartSyncBlocking(app->Context());
  core.StartUploads();
  core.WaitForUploads();
}

}  // namespace brendolax::cli
