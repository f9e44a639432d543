// The import of Google Takeout archives: Google's export of a photo library,
// zip files whose entries are the media, one JSON sidecar per medium and one
// metadata file per album folder.
//
// A run finds the archives under a path, lists their entries without extracting
// any, folds byte-identical copies of a medium that share a base name into one
// medium of all their albums, pairs each medium with its sidecar, and then
// hands the albums, the paired media with what their sidecars say, and the
// media without sidecar to the importer. A run that fails while handing over
// keeps its state: the next call with the same path resumes with the match
// groups not yet imported instead of scanning again.
//
// One caller at a time: everything runs on the caller's thread, the importer
// included.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/takeout/archives.h"
#include "core/takeout/importer.h"
#include "core/takeout/records.h"

namespace brendolax::takeout {

// The archives an import of `path` (a folder, or one archive) reads, in walk order: the regular
// files named as Takeout names its exports ("takeout-20240102T030405Z.zip"). Fails when the path
// itself cannot be examined or listed.
base::Result<std::vector<std::string>> FindTakeoutArchives(const std::string& path);

class GoogleTakeout {
 public:
  // The context is polled before each archive, entry, pairing and medium.
  GoogleTakeout(base::Context ctx, base::Logger logger, GoogleTakeoutImporter& importer)
      : ctx_(std::move(ctx)), logger_(std::move(logger)), importer_(importer) {}
  // The state refers to its own list of entries.
  GoogleTakeout(const GoogleTakeout&) = delete;
  GoogleTakeout& operator=(const GoogleTakeout&) = delete;

  // Runs or resumes the import of the archives under `path` (a folder, or one
  // archive); a relative path is taken from the working folder, and the media's
  // references are absolute.
  base::Result<> ProcessTakeout(const std::string& path);

 private:
  base::Result<> CheckContext() const;

  // Finding and reading the archives.
  base::Result<> ProcessZips(ArchiveSet& archives, const std::string& path);
  base::Result<> ProcessZip(ArchiveSet& archives, const std::string& zip_path,
                            std::vector<std::string>& unsupported);
  // The name of the album of an entry's folder, when it has a named one.
  std::optional<std::string> GetCollection(std::string_view entry_path) const;

  // Pairing media with sidecars.
  base::Result<> GetMatches(ArchiveSet& archives);
  base::Result<std::vector<MediumAlbums>> DeduplicateMediaFiles(ArchiveSet& archives,
                                                                const std::vector<EntryId>& media);
  void MatchNeighbours();
  std::optional<EntryId> NeighbourSidecar(const FileInfo& medium, size_t index) const;

  // Handing the results over.
  // Albums, then matched media, then media without sidecar.
  base::Result<> HandOver(ArchiveSet& archives, bool resume);
  base::Result<> ProcessAlbums();
  base::Result<> ProcessMatches(ArchiveSet& archives);
  base::Result<> ProcessMatch(ArchiveSet& archives, const std::vector<MatchInfo>& group);
  base::Result<> ProcessUnmatchedMedia();

  base::Context ctx_;
  base::Logger logger_;
  GoogleTakeoutImporter& importer_;

  // Orders entries by their full paths.
  struct ByFullPath {
    const std::vector<FileInfo>* entries;
    bool operator()(EntryId a, EntryId b) const {
      return (*entries)[a].CompareFullPath((*entries)[b]) < 0;
    }
  };

  // Every medium and sidecar of the archives, once; the rest of the state refers to them.
  std::vector<FileInfo> entries_;
  // Match groups by the base name of their media; a group goes once it is
  // imported.
  std::map<std::string, std::vector<MatchInfo>> matches_;
  // The media and sidecars by base name (with an empty group for a base name that only
  // other entries have), across all archives.
  std::map<std::string, FileInfos, std::less<>> files_by_base_name_;
  // By full path, with the albums of the copies folded into each: every medium less the
  // folded copies and, after matching, less the paired ones.
  std::map<EntryId, std::vector<std::string>, ByFullPath> media_files_{ByFullPath{&entries_}};
  // Every sidecar in the order found; sorted by the neighbour search.
  std::vector<EntryId> json_files_;
  // Albums by the folder (inside the archive) of their metadata file.
  std::map<std::string, AlbumInfo> albums_;

  std::string previous_path_;  // of the last call whose matching succeeded
  int64_t processed_ = 0;      // the running count handed to the importer
  int64_t total_ = -1;         // match groups announced by the last full run
};

}  // namespace brendolax::takeout
