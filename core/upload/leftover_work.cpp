/*
 * Finds work folders by asking the functions that name them: the parent of the path made for a
 * sample id is the folder to list, and an entry matches when its name, read as an id, yields the
 * same name again. An entry goes once its name, its type and the library agree, checked in that
 * order. The data folder is swept before the cache folder, and the two counts are added.
 */
#include "core/upload/leftover_work.h"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/db/repo/repo_media.h"
#include "core/upload/upload_service.h"
#include "core/upload/zip_staging.h"

namespace brendolax::upload {

namespace {

namespace fs = std::filesystem;

// The path of the work folder an upload of medium `id` makes.
using WorkFolderOf = std::string (*)(const std::string& base_directory, int64_t id);

bool IsRealFolder(const fs::path& path) {
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link to a folder gives false, as does a missing
  // path.
  return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

// The medium whose work folder is named `name`, when `name` is exactly what `folder_of`
// makes for it ("0000042" is no name of medium 42's).
std::optional<int64_t> WorkFolderMedium(std::string_view name, const std::string& base,
                                        WorkFolderOf folder_of) {
  const size_t digits = name.find_first_of("0123456789");
  if (digits == std::string_view::npos) return std::nullopt;
  int64_t id = 0;
  const auto [end, ec] = std::from_chars(name.data() + digits, name.data() + name.size(), id);
  // "upload_42x" stops short of the end, and a number beyond int64_t sets ec.
  if (ec != std::errc() || end != name.data() + name.size() || id <= 0) return std::nullopt;
  if (fs::path(folder_of(base, id)).filename() != name) return std::nullopt;
  return id;
}

int RemoveWorkFolders(const std::string& base, WorkFolderOf folder_of, db::RepoMedia& library,
                      const base::Logger& logger) {
  // Id 1 is a mere sample: the parent is the same for every id.
  const fs::path parent = fs::path(folder_of(base, 1)).parent_path();
  if (!IsRealFolder(parent)) return 0;
  const base::Context ctx = base::Context::Background();
  int removed = 0;
  std::error_code ec;
  // A listing that breaks off ends the sweep with the count so far.
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::optional<int64_t> id =
        WorkFolderMedium(it->path().filename().string(), base, folder_of);
    std::error_code kind;
    if (!id || it->symlink_status(kind).type() != fs::file_type::directory) continue;
    if (!library.FindMediaById(ctx, *id)) continue;
    // remove_all removes the links below as links: nothing outside the folder goes.
    std::error_code gone;
    fs::remove_all(it->path(), gone);
    if (gone) {
      logger.Warn("failed to remove what an unfinished upload left", "path", it->path().string(),
                  "err", gone.message());
      continue;
    }
    ++removed;
  }
  return removed;
}

}  // namespace

int RemoveLeftoverUploadWork(const std::string& data_directory, const std::string& cache_directory,
                             db::RepoMedia& library, const base::Logger& logger) {
  int removed = RemoveWorkFolders(data_directory, VideoWorkDirectory, library, logger);
  // RemoveWorkFolders checks just the direct parent, so a link in place of the cache folder must
  // be caught here.
  if (IsRealFolder(cache_directory)) {
    removed += RemoveWorkFolders(cache_directory, StagingDirectory, library, logger);
  }
  return removed;
}

}  // namespace brendolax::upload
