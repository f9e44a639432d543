#include "core/platform/desktop/folder_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>

#include "core/base/format.h"
#include "core/platform/desktop/collection.h"
#include "core/platform/desktop/live_photo_pairing.h"
#include "core/platform/desktop/walk_items.h"
#include "core/platform/directory_walk.h"
#include "core/platform/media_type.h"
#include "core/platform/paths.h"
#include "core/utils/time/file_times.h"

namespace brendolax::platform {

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` holds `word` (in lower case), whatever the case of the text's letters.
bool HoldsIgnoringCase(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(),
                     [](char a, char b) { return AsciiLower(a) == b; }) != text.end();
}

// The path with every link resolved; empty when it cannot be resolved.
std::string RealPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return "";
  std::string out(resolved);
  ::free(resolved);
  return out;
}

// A path that ends in a supported extension. The folders on the way are not looked at:
// caches are told by the names of the folders below the watched one.
bool IsCandidate(std::string_view path) { return MediaType(path) != kMediaTypeNone; }

// Other programs' caches hold copies, not the user's media.
bool IsCacheFolderName(std::string_view name) { return HoldsIgnoringCase(name, "cache"); }

// A status that names a regular file.
bool IsRegular(const struct statx& status) {
  return (status.stx_mask & STATX_TYPE) && S_ISREG(status.stx_mode);
}

class Walk {
 public:
  Walk(const base::Logger& logger, const std::string& folder, base::Time since)
      : logger_(logger),
        folder_(folder),
        absolute_folder_(AbsolutePath(folder)),
        real_folder_(RealPath(folder)),
        since_(since) {}

  base::Result<> File(const std::string& path, const struct statx* status) {
    // A status read as the folder was listed is that of a candidate: the listing asked.
    if (status == nullptr && !IsCandidate(path)) {
      logger_.Debug("skipping " + path);
      return base::Ok();
    }
    base::Result<std::string> absolute = AbsoluteOf(path);
    if (!absolute) return base::Errorf("resolve media path %s: %w", path, absolute.error());
    const std::string_view name = FileNameOf(*absolute);
    if (name.starts_with('.') || name.starts_with("$~")) {
      logger_.Debug("skipping hidden file " + path);
      return base::Ok();
    }
    // A regular file's own status, read as its folder was listed, holds all it takes.
    if (status != nullptr && IsRegular(*status)) {
      const utils::FileTimes times = utils::FileTimesOf(*status);
      const base::Time updated = utils::LatestFileTime(times);
      if (updated > since_) {
        Add(path, std::move(*absolute), updated, utils::EarliestFileTime(times));
      }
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
    Add(path, std::move(*absolute), *updated, utils::OldestTime(*absolute));
    return base::Ok();
  }

  // Whether a folder below the watched one is walked: not a cache's, which is said.
  bool Enter(const std::string& path) {
    if (!IsCacheFolderName(FileNameOf(path))) return true;
    const std::string folder = AbsoluteOf(path).value_or(path);
    logger_.Warn("skipping a folder named like a cache", "path", folder);
    result_.skipped_cache_folders.push_back(folder);
    return false;
  }

  void Unlisted(const base::Error& error) {
    LogFailure(error);
    ++result_.unlisted_folders;
  }

  // The walk's result, its items sorted by DateAdded as text. RFC 3339 texts in one
  // offset sort by time, but for a fraction: "12:00:05.5Z" sorts before "12:00:05Z", as
  // "." comes before "Z".
  FolderWalk Take() {
    result_.items = items_.TakeSortedByDate();
    return std::move(result_);
  }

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

  // The cleaned absolute form of a path the walk found: that of the folder, made once,
  // and the names below it, which hold no "." or ".." element.
  base::Result<std::string> AbsoluteOf(const std::string& path) const {
    if (!absolute_folder_ || path.size() <= folder_.size()) return AbsolutePath(path);
    std::string_view below = std::string_view(path).substr(folder_.size());
    if (below.starts_with('/')) below.remove_prefix(1);
    std::string absolute = *absolute_folder_;
    if (!absolute.ends_with('/')) absolute += '/';
    absolute += below;
    return absolute;
  }

  // `oldest` is the file's earliest time, when it could be read.
  void Add(const std::string& path, std::string absolute, base::Time updated,
           const base::Result<base::Time>& oldest) {
    LocalMediaItem& item = items_.Add();
    item.Type = MediaType(absolute);
    item.Name = BaseName(absolute);
    item.LocalReference = std::move(absolute);
    item.Collection = CollectionOf(path);
    item.DateAdded = oldest ? oldest->UTC().FormatRFC3339() : updated.Local().FormatRFC3339();
  }

  // The files of one folder share their collection: it is worked out once for them.
  const std::string& CollectionOf(const std::string& path) {
    const std::string_view folder = std::string_view(path).substr(0, path.rfind('/'));
    if (!collection_of_ || collection_of_->first != folder) {
      collection_of_.emplace(std::string(folder), ExtractCollection(path, folder_));
    }
    return collection_of_->second;
  }

  void LogFailure(const base::Error& error) {
    logger_.Error("failed to walk directory " + folder_, "err", error);
  }

  const base::Logger& logger_;
  const std::string& folder_;
  const base::Result<std::string> absolute_folder_;
  // The folder with every link resolved, against which link targets are checked.
  const std::string real_folder_;
  const base::Time since_;
  // The folder of the files last listed and their collection.
  std::optional<std::pair<std::string, std::string>> collection_of_;
  WalkItems items_;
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
      {.file = [&](const std::string& path,
                   const struct statx* status) { return walk.File(path, status); },
       .failed = [&](const std::string&, const base::Error& error) { walk.Unlisted(error); },
       // The status of every file that may be listed is read as its folder is listed.
       .examine = IsCandidate,
       .enter = [&](const std::string& path) { return walk.Enter(path); }});
  if (!walked) return base::Errorf("walk directory %s: %w", folder, walked.error());
  FolderWalk result = walk.Take();
  MarkAndFilterFilenameLivePhotos(result.items);
  return result;
}

}  // namespace brendolax::platform
