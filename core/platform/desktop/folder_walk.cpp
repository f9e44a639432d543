#include "core/platform/desktop/folder_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "core/base/format.h"
#include "core/platform/desktop/collection.h"
#include "core/platform/desktop/live_photo_pairing.h"
#include "core/platform/directory_walk.h"
#include "core/platform/media_type.h"
#include "core/platform/paths.h"
#include "core/utils/file_times.h"

namespace brendolax::platform {

namespace {

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The path with every link resolved; empty when it cannot be resolved.
std::string RealPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return "";
  std::string out(resolved);
  ::free(resolved);
  return out;
}

// A path that ends in a supported extension, holds no line break and no "cache" (cache
// folders of other programs hold copies, not the user's media).
bool IsCandidate(std::string_view path) {
  const std::string lower = AsciiLower(path);
  return lower.find('\n') == std::string::npos && MediaType(lower) != kMediaTypeNone &&
         lower.find("cache") == std::string::npos;
}

class Walk {
 public:
  Walk(const base::Logger& logger, const std::string& folder, base::Time since)
      : logger_(logger), folder_(folder), real_folder_(RealPath(folder)), since_(since) {}

  base::Result<> File(const std::string& path) {
    if (!IsCandidate(path)) {
      logger_.Debug("skipping " + path);
      return base::Ok();
    }
    base::Result<std::string> absolute = AbsolutePath(path);
    if (!absolute) return base::Errorf("resolve media path %s: %w", path, absolute.error());
    const std::string name = BaseName(*absolute);
    if (name.starts_with('.') || name.starts_with("$~")) {
      logger_.Debug("skipping hidden file " + path);
      return base::Ok();
    }
    // A file whose times cannot be read (a link whose target is gone, a file deleted
    // meanwhile) is one entry: the rest of the folder still counts.
    const base::Result<base::Time> updated = utils::MostRecentUpdate(*absolute);
    if (!updated) {
      LogFailure(base::Errorf("read media modification time %s: %w", *absolute, updated.error()));
      ++result_.skipped_files;
      return base::Ok();
    }
    if (!(*updated > since_)) return base::Ok();
    if (!IsListable(*absolute)) return base::Ok();
    LocalMediaItem item;
    item.LocalReference = *absolute;
    item.Type = MediaType(*absolute);
    item.Name = name;
    item.Collection = ExtractCollection(path, folder_);
    const base::Result<base::Time> oldest = utils::OldestTime(*absolute);
    item.DateAdded = oldest ? oldest->UTC().FormatRFC3339() : updated->Local().FormatRFC3339();
    result_.items.push_back(std::move(item));
    return base::Ok();
  }

  void Unlisted(const base::Error& error) {
    LogFailure(error);
    ++result_.unlisted_folders;
  }

  FolderWalk Take() { return std::move(result_); }

 private:
  // A regular file, or a link whose target is a regular file inside the walked folder:
  // a pipe would block its reader, and a link must not carry a file from elsewhere.
  bool IsListable(const std::string& path) const {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
      const std::string target = RealPath(path);
      if (target.empty() || !PathIsInsideDirectory(target, real_folder_)) {
        logger_.Warn("skipping a link that leads outside the watched folder", "path", path);
        return false;
      }
      if (::stat(target.c_str(), &st) != 0) return false;
    }
    if (!S_ISREG(st.st_mode)) {
      logger_.Warn("skipping a file that is not a regular one", "path", path);
      return false;
    }
    return true;
  }

  void LogFailure(const base::Error& error) {
    logger_.Error("failed to walk directory " + folder_, "err", error);
  }

  const base::Logger& logger_;
  const std::string& folder_;
  // The folder with every link resolved, against which link targets are checked.
  const std::string real_folder_;
  const base::Time since_;
  FolderWalk result_;
};

}  // namespace

base::Result<FolderWalk> ScanSupportedFilesWithPaginationAndSort(const base::Logger& logger,
                                                                 const std::string& folder,
                                                                 base::Time since) {
  logger.Debug("Scanning media source in " + folder, "lastScan", since.FormatRFC3339());
  Walk walk(logger, folder, since);
  base::Result<> walked = WalkDirectory(
      folder,
      {.file = [&](const std::string& path) { return walk.File(path); },
       .failed = [&](const std::string&, const base::Error& error) { walk.Unlisted(error); }});
  if (!walked) return base::Errorf("walk directory %s: %w", folder, walked.error());
  FolderWalk result = walk.Take();
  // RFC 3339 texts in one offset sort by time, but for a fraction: "12:00:05.5Z" sorts
  // before "12:00:05Z", as "." comes before "Z".
  std::stable_sort(
      result.items.begin(), result.items.end(),
      [](const LocalMediaItem& a, const LocalMediaItem& b) { return a.DateAdded < b.DateAdded; });
  MarkAndFilterFilenameLivePhotos(result.items);
  return result;
}

}  // namespace brendolax::platform
