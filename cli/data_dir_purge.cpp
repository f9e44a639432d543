#include "cli/data_dir_purge.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/base/format.h"
#include "core/cache/key.h"
#include "core/db/queries/open.h"
#include "core/db/repo/secret_store.h"
#include "core/geocoding/geohash.h"
#include "core/sharing/shareable_file.h"

namespace brendolax::cli {

namespace fs = std::filesystem;

namespace {

// Removes the entry itself; a link goes as a link, a missing entry is no failure.
base::Result<> RemoveEntry(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) return base::Errorf("failed to remove %s: %s", path.string(), ec.message());
  return {};
}

// Removes the folder and what is below it without following a link anywhere; a link in place of the
// folder goes as a link.
base::Result<> RemoveTree(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || status.type() == fs::file_type::not_found) return {};
  if (status.type() != fs::file_type::directory) return RemoveEntry(path);
  // remove_all never follows links: those below are removed as links.
  fs::remove_all(path, ec);
  if (ec) return base::Errorf("failed to remove %s: %s", path.string(), ec.message());
  return {};
}

// Removes an empty real folder; true when it went or was not there.
bool RemoveIfEmpty(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || status.type() == fs::file_type::not_found) return true;
  if (status.type() != fs::file_type::directory) return false;
  if (!fs::is_empty(path, ec) || ec) return false;
  return fs::remove(path, ec) && !ec;
}

bool IsRealFolder(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

// Removes the entries of the folder that `ours` names by their name and type (a link is of its
// own type, so it is never taken for the folder or file it points to).
template <class Ours>
base::Result<> RemoveOwnEntries(const fs::path& folder, Ours ours) {
  std::vector<fs::path> found;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const fs::file_type type = it->symlink_status(ec).type();
    if (ec) break;
    if (ours(it->path().filename().string(), type)) found.push_back(it->path());
  }
  if (ec) return base::Errorf("failed to list %s: %s", folder.string(), ec.message());
  for (const fs::path& path : found) BX_TRY(RemoveTree(path));
  return {};
}

bool IsSecretStoreFile(const std::string& name, fs::file_type type) {
  return type == fs::file_type::regular && db::IsLibrarySecretStoreFile(name);
}

// What the program makes in its cache folder: a folder for each type of cached file, the crash
// events, the face-cluster images, files being shared, archive members staged for an upload or a
// tool, one folder of place tiles per map cell, and the log file.
bool IsOwnCacheEntry(const std::string& name, fs::file_type type) {
  if (type == fs::file_type::regular) return name == "log.txt";
  if (type != fs::file_type::directory) return false;
  const std::vector<std::string_view> typed = cache::CacheTypeFolders();
  return std::ranges::find(typed, name) != typed.end() || name == "crash_logs" ||
         name == "clusters" || name == "takeout" || name == sharing::kShareFolder ||
         name.starts_with("unzipped-") || geocoding::IsGeohash(name);
}

}  // namespace

DataDirectoryContents InspectDataDirectory(const std::string& data_dir) {
  std::error_code ec;
  if (fs::symlink_status(data_dir, ec).type() == fs::file_type::not_found) {
    return DataDirectoryContents::kNothing;
  }
  if (fs::symlink_status(fs::path(data_dir) / db::kDatabaseFileName, ec).type() ==
      fs::file_type::regular) {
    return DataDirectoryContents::kLibrary;
  }
  return DataDirectoryContents::kOther;
}

base::Error RefusalToPurge(const std::string& data_dir) {
  return base::Errorf("refusing to purge %s: no brendolax database in it", data_dir);
}

base::Result<PurgeReport> PurgeDataDirectory(const std::string& data_dir) {
  if (InspectDataDirectory(data_dir) != DataDirectoryContents::kLibrary) {
    return RefusalToPurge(data_dir);
  }
  const fs::path dir(data_dir);
  const std::string database = (dir / db::kDatabaseFileName).string();
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    BX_TRY(RemoveEntry(database + suffix));
  }
  // The store holds the API key and the account's keys, also when no logout could run.
  BX_TRY(RemoveOwnEntries(dir, IsSecretStoreFile));
  const fs::path cache = dir / "cache";
  if (IsRealFolder(cache)) BX_TRY(RemoveOwnEntries(cache, IsOwnCacheEntry));

  PurgeReport report;
  for (const fs::path& folder : {cache, dir / "library", dir}) {
    if (!RemoveIfEmpty(folder)) report.kept.push_back(folder.string());
  }
  return report;
}

}  // namespace brendolax::cli
