// add, rm and the sub-commands add-directory and remove-directory of sync: the watched folders.
// Only their rows change; media taken from a folder stay when it goes. A path that cannot be
// taken is said on standard error and ends the run with kExitFailed; the paths before it stay
// taken.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/app.h"
#include "cli/commands.h"
#include "core/utils/path_error.h"
#include "core/utils/text/clean_path.h"

namespace brendolax::cli {

namespace {

constexpr std::string_view kFolderPathHint = "Please provide a directory path";

// The path made absolute against the working directory and cleaned.
base::Result<std::string> AbsoluteFolderPath(const std::string& path) {
  if (path.starts_with('/')) return utils::CleanPath(path);
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  if (!cwd) return utils::PathError("getwd", path, errno);
  return utils::CleanPath(std::string(cwd.get()) + "/" + path);
}

// The argument made absolute, or the end of the run.
std::string AbsoluteArgument(App& app, const std::string& arg) {
  auto path = AbsoluteFolderPath(arg);
  if (!path) {
    app.FatalError(base::Errorf("failed to get absolute path for %s: %v", arg, path.error()));
  }
  return *path;
}

base::Result<> StatOfFolderPath(const std::string& path, struct stat& st) {
  if (::stat(path.c_str(), &st) != 0) return utils::PathError("stat", path, errno);
  return base::Ok();
}

using OpenedWatchedFolder = std::unique_ptr<DIR, int (*)(DIR*)>;

// Whether an opened folder can be listed; an empty one can ("EOF" of the first read is no
// failure: the folder is simply empty so far).
base::Result<> ListsEntries(DIR* folder, const std::string& path) {
  if (!folder) return base::Error("invalid argument");
  errno = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") return base::Ok();
  }
  if (errno != 0) return utils::PathError("readdirent", path, errno);
  return base::Ok();
}

}  // namespace

void RunAddDirectoryFlag(const Invocation& run) {
  auto app = App::New(run, ServiceUse::kNotNeeded);
  app->RequireLoggedIn();
  const std::string& dir = run.local.dir;
  if (dir.empty()) app->FatalError(base::Error("dir is required"));
  if (!dir.starts_with('/')) app->FatalError(base::Error("dir must be an absolute path"));
  // Only its existence matters: a plain file is taken as well.
  struct stat st {};
  if (auto examined = StatOfFolderPath(dir, st); !examined) {
    app->FatalError(base::Errorf("cannot access directory: %w", examined.error()));
  }
  if (auto added = app->Core().AddSyncDirectory(app->Context(), dir); !added) {
    app->FatalError(added.error());
  }
  app->Info("directory added successfully: " + dir);
}

void RunRemoveDirectoryFlag(const Invocation& run) {
  auto app = App::New(run, ServiceUse::kNotNeeded);
  app->RequireLoggedIn();
  const std::string& dir = run.local.dir;
  if (dir.empty()) app->FatalError(base::Error("dir is required"));
  // The text as given: only a row stored under exactly this text matches.
  auto removed = app->Core().RemoveSyncDirectory(app->Context(), dir);
  if (!removed) app->FatalError(removed.error());
  app->Info((*removed ? "directory removed: " : "no directory registered as: ") + dir);
}

void RunAddDirectories(const Invocation& run) {
  if (run.args.empty()) UsageError(run, kFolderPathHint);
  auto app = App::New(run, ServiceUse::kNotNeeded);
  app->RequireLoggedIn();
  std::vector<OpenedWatchedFolder> opened;  // closed when the command ends
  for (const std::string& arg : run.args) {
    const std::string path = AbsoluteArgument(*app, arg);
    struct stat st {};
    if (auto examined = StatOfFolderPath(path, st); !examined) {
      app->FatalError(base::Errorf("failed to access directory %s: %v", path, examined.error()));
    }
    if (!S_ISDIR(st.st_mode)) {
      app->FatalError(base::Errorf("Path %s is not a directory", path));
    }
    DIR* folder = ::opendir(path.c_str());
    if (!folder) {
      app->ErrorF("directory %s is not readable: %v", path, utils::PathError("open", path, errno));
    } else {
      opened.emplace_back(folder, &::closedir);
    }
    // A folder that cannot be listed is still added: the scan reports it later.
    if (auto listed = ListsEntries(folder, path); !listed) {
      app->ErrorF("failed to read contents of directory: %v", listed.error());
    }
    if (auto added = app->Core().AddSyncDirectory(app->Context(), path); !added) {
      app->FatalError(base::Errorf("Failed to add directory %s: %v", path, added.error()));
    }
    app->Out().Line(base::Sprintf("Directory %s added successfully to scan", path));
  }
}

void RunRemoveDirectories(const Invocation& run) {
  if (run.args.empty()) UsageError(run, kFolderPathHint);
  auto app = App::New(run, ServiceUse::kNotNeeded);
  app->RequireLoggedIn();
  for (const std::string& arg : run.args) {
    const std::string path = AbsoluteArgument(*app, arg);
    auto folders = app->Core().GetSyncDirectories(app->Context());
    if (!folders) {
      app->FatalError(base::Errorf("failed to get sync directories: %v", folders.error()));
    }
    const auto found = std::find_if(folders->begin(), folders->end(),
                                    [&](const db::SyncFolder& f) { return f.directory == path; });
    if (found == folders->end()) {
      app->Info("no directory registered as: " + path);
      continue;
    }
    app->Core().DeleteSyncDirectory(app->Context(), found->id);
    app->Out().Line(base::Sprintf("Directory %s removed successfully from scan", path));
  }
}

}  // namespace brendolax::cli
