#include "core/upload/leftover_work.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/upload/upload_service.h"
#include "core/upload/zip_staging.h"

namespace brendolax::upload {

namespace {

namespace fs = std::filesystem;

// The name of a folder VideoWorkDirectory or StagingDirectory makes below `parent`: the
// prefix, then the medium's id in at least six digits.
bool IsWorkName(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return false;
  name.remove_prefix(prefix.size());
  return name.size() >= 6 && name.find_first_not_of("0123456789") == std::string_view::npos;
}

int RemoveWorkFolders(const fs::path& parent, std::string_view prefix, const base::Logger& logger) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code kind;
    if (!IsWorkName(name, prefix) || !it->is_directory(kind) || it->is_symlink(kind)) continue;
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
                             const base::Logger& logger) {
  const fs::path work = fs::path(VideoWorkDirectory(data_directory, 0)).parent_path();
  const fs::path staging = fs::path(StagingDirectory(cache_directory, 0)).parent_path();
  return RemoveWorkFolders(work, "", logger) + RemoveWorkFolders(staging, "upload_", logger);
}

}  // namespace brendolax::upload
