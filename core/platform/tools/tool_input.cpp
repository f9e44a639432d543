/*
 * Turns a source into a path that a tool can open. A plain path is only made absolute, while a zip
 * member is extracted into a new folder below the cache directory. The handle that owns this
 * folder is returned with the path, so a caller has to keep it until the tool has finished
 * reading.
 */
#include "core/platform/tools/tool_input.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>

#include "core/base/format.h"
#include "core/platform/paths.h"
#include "core/platform/readers/unzip.h"
#include "core/platform/readers/zip_path.h"
#include "core/utils/path_error.h"

namespace brendolax::platform {

namespace {

constexpr mode_t kCacheFolderMode = 0755;

// A folder that is removed with everything in it when the holder goes.
class OwnedFolder {
 public:
  explicit OwnedFolder(std::string path) : path_(std::move(path)) {}
  ~OwnedFolder() {
    // The error_code form reports a failure instead of throwing, which a destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the same folder a second time, perhaps while the other holder still uses
  // it.
  OwnedFolder(const OwnedFolder&) = delete;
  OwnedFolder& operator=(const OwnedFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

base::Result<std::shared_ptr<OwnedFolder>> MakeCopyFolder(const std::string& cache_directory) {
  const std::string root = BX_TRY(AbsolutePath(cache_directory));
  BX_TRY(MakeDirectories(root, kCacheFolderMode));
  // mkdtemp replaces the six X in place, so afterwards `pattern` holds the real name of the
  // folder.
  std::string pattern = root + "/unzipped-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return utils::PathError("mkdtemp", pattern, errno);
  return std::make_shared<OwnedFolder>(std::move(pattern));
}

}  // namespace

base::Result<ToolInput> PrepareToolInput(const std::string& source,
                                         const std::string& cache_directory) {
  if (!IsZipMemberPath(source)) return ToolInput{BX_TRY(AbsolutePath(source)), nullptr};
  base::Result<std::shared_ptr<OwnedFolder>> folder = MakeCopyFolder(cache_directory);
  if (!folder) return base::Errorf("failed to get unzipped path: %w", folder.error());
  base::Result<UnzippedPath> copy = GetUnzippedPath(source, (*folder)->path());
  // Returning here drops the last handle, which removes anything already extracted.
  if (!copy) return base::Errorf("failed to get unzipped path: %w", copy.error());
  return ToolInput{copy->path, *std::move(folder)};
}

}  // namespace brendolax::platform
