#include "cli/data_dir_purge.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/base/format.h"
#include "core/cache/key.h"
#include "core/db/queries/open.h"
#include "core/db/repo/secret_store.h"
#include "core/geocoding/geohash.h"
#include "core/geocoding/retrievers.h"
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

// The entries of the folder that `pick` names by their name and type (a link is of its own
// type, so it is never taken for the folder or file it points to).
template <class Pick>
base::Result<std::vector<fs::path>> EntriesOf(const fs::path& folder, Pick pick) {
  std::vector<fs::path> found;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const fs::file_type type = it->symlink_status(ec).type();
    if (ec) break;
    if (pick(it->path().filename().string(), type)) found.push_back(it->path());
  }
  if (ec) return base::Errorf("failed to list %s: %s", folder.string(), ec.message());
  return found;
}

template <class Ours>
base::Result<> RemoveOwnEntries(const fs::path& folder, Ours ours) {
  for (const fs::path& path : BX_TRY(EntriesOf(folder, ours))) BX_TRY(RemoveTree(path));
  return {};
}

bool IsSecretStoreFile(const std::string& name, fs::file_type type) {
  return type == fs::file_type::regular && db::IsLibrarySecretStoreFile(name);
}

bool IsLetterOrDigit(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// "unzipped-" and the six letters or digits mkdtemp puts in place of its Xs.
bool IsToolCopyFolderName(std::string_view name) {
  constexpr std::string_view kPrefix = "unzipped-";
  return name.size() == kPrefix.size() + 6 && name.starts_with(kPrefix) &&
         std::ranges::all_of(name.substr(kPrefix.size()), IsLetterOrDigit);
}

// What the program keeps in its cache folder and holds nothing else: a folder for each type of
// cached file, the crash events, the face-cluster images, files being shared, the copies of
// archive members made for a tool, and the log file.
bool IsOwnCacheEntry(const std::string& name, fs::file_type type) {
  if (type == fs::file_type::regular) return name == "log.txt";
  if (type != fs::file_type::directory) return false;
  const std::vector<std::string_view> typed = cache::CacheTypeFolders();
  return std::ranges::find(typed, name) != typed.end() || name == "crash_logs" ||
         name == "clusters" || name == sharing::kShareFolder || IsToolCopyFolderName(name);
}

// A folder named as the place lookup names a map cell's folder: many a folder of the user's
// ("2023") has such a name, so only the cell's own files go from it.
bool IsCellFolder(const std::string& name, fs::file_type type) {
  return type == fs::file_type::directory && !IsOwnCacheEntry(name, type) &&
         geocoding::IsGeohash(name);
}

// The place lookup's files in a cell folder: the tile, the names in one language, and the
// temporary beside either that a cut-off write left ("<name>.XXXXXX", as mkstemp makes it).
bool IsCellFile(const std::string& file_name, fs::file_type type) {
  if (type != fs::file_type::regular) return false;
  std::string_view name = file_name;
  constexpr size_t kTemporarySuffix = 7;
  if (name.size() > kTemporarySuffix && name[name.size() - kTemporarySuffix] == '.' &&
      std::ranges::all_of(name.substr(name.size() - kTemporarySuffix + 1), IsLetterOrDigit)) {
    name.remove_suffix(kTemporarySuffix);
  }
  if (name == "location.pb") return true;
  constexpr std::string_view kNames = "values_", kExtension = ".pb";
  if (!name.starts_with(kNames) || !name.ends_with(kExtension)) return false;
  name = name.substr(kNames.size(), name.size() - kNames.size() - kExtension.size());
  return name == geocoding::kNativeLanguage || geocoding::IsLanguageCode(name);
}

// Removes what the program made in its cache folder. The cell folders and "takeout" (where
// uploads stage archive members) go only when that leaves them empty: the start has swept
// the staging folders of the library's media, and what else is there is not the program's.
base::Result<> PurgeCache(const fs::path& cache, std::vector<std::string>& kept) {
  BX_TRY(RemoveOwnEntries(cache, IsOwnCacheEntry));
  for (const fs::path& cell : BX_TRY(EntriesOf(cache, IsCellFolder))) {
    BX_TRY(RemoveOwnEntries(cell, IsCellFile));
    if (!RemoveIfEmpty(cell)) kept.push_back(cell.string());
  }
  if (!RemoveIfEmpty(cache / "takeout")) kept.push_back((cache / "takeout").string());
  return {};
}

}  // namespace

DataDirectoryContents InspectDataDirectory(const std::string& data_dir) {
  std::error_code ec;
  if (fs::symlink_status(data_dir, ec).type() == fs::file_type::not_found) {
    return DataDirectoryContents::kNothing;
  }
  // An empty file holds no library: opening it would start one.
  const fs::path database = fs::path(data_dir) / db::kDatabaseFileName;
  if (fs::symlink_status(database, ec).type() == fs::file_type::regular &&
      fs::file_size(database, ec) > 0 && !ec) {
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
  PurgeReport report;
  const fs::path cache = dir / "cache";
  if (IsRealFolder(cache)) BX_TRY(PurgeCache(cache, report.kept));

  // "uploads" holds the work folders of video uploads, which the start swept as it did the
  // staging folders.
  for (const fs::path& folder : {cache, dir / "uploads", dir / "library", dir}) {
    if (!RemoveIfEmpty(folder)) report.kept.push_back(folder.string());
  }
  return report;
}

}  // namespace brendolax::cli
