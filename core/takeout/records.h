// What a scan of Takeout archives finds: entries, the entries that share a base name,
// albums, and media paired with their sidecars.
//
// An entry's name is held once, in the run's list of entries; everything else refers to
// entries by their position in that list, and all entries of an archive share its path.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/time.h"

namespace brendolax::takeout {

inline constexpr int64_t kFileTypeMedium = 0;
inline constexpr int64_t kFileTypeSidecar = 1;

// One entry of an archive.
struct FileInfo {
  std::string file_path;  // the entry's path inside the archive as stored ("/"-separated)
  std::shared_ptr<const std::string> zip_path;  // of the archive file as the scan found it
  int64_t file_type = kFileTypeMedium;
  uint32_t file_name_at = 0;  // where the last element of file_path starts

  // The last element of the entry's path.
  std::string_view file_name() const { return std::string_view(file_path).substr(file_name_at); }

  // The archive's path, "/" and the entry's path: the reference under which the
  // library reopens the entry. It is never cleaned, which could lead out of the
  // archive; the scan takes only entry names that need no cleaning.
  std::string FullPath() const { return *zip_path + "/" + file_path; }

  // By file_name, then file_path, byte for byte: negative, zero or positive.
  int Compare(const FileInfo& other) const;
  // By FullPath, byte for byte, without building either.
  int CompareFullPath(const FileInfo& other) const;
};

// A position in the run's list of entries.
using EntryId = uint32_t;

// Appends `album` to `albums` unless it is none or listed already.
void AddAlbum(std::vector<std::string>& albums, const std::optional<std::string>& album);

// The entries that share one base name, across all archives, in the order found.
struct FileInfos {
  std::vector<EntryId> json_files;
  std::vector<EntryId> media_files;
};

// A medium and the albums it belongs to.
struct MediumAlbums {
  EntryId medium;
  std::vector<std::string> collections;
};

struct AlbumInfo {
  std::string name;          // the album's title
  base::Time creation_time;  // the zero time when the metadata file gives none

  friend bool operator==(const AlbumInfo&, const AlbumInfo&) = default;
};

// A medium paired with its sidecar.
struct MatchInfo {
  std::vector<std::string> collections;  // album names
  EntryId json;                          // the sidecar
  EntryId file;                          // the medium
};

}  // namespace brendolax::takeout
