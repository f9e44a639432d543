// What a scan of Takeout archives finds: entries, media with their albums, the
// entries that share a base name, albums, and media paired with their sidecars.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/time.h"

namespace brendolax::takeout {

inline constexpr int64_t kFileTypeMedium = 0;
inline constexpr int64_t kFileTypeSidecar = 1;

// One entry of an archive.
struct FileInfo {
  std::string file_name;  // last element of the entry's path
  std::string file_path;  // the entry's path inside the archive as stored
                          // ("/"-separated)
  std::string zip_path;   // path of the archive file as the scan found it
  int64_t file_type = kFileTypeMedium;

  // The archive's path, "/" and the entry's path: the reference under which the
  // library reopens the entry. It is never cleaned, which could lead out of the
  // archive; the scan takes only entry names that need no cleaning.
  std::string FullPath() const { return zip_path + "/" + file_path; }

  // By file_name, then file_path, byte for byte: negative, zero or positive.
  int Compare(const FileInfo& other) const;
};

// A medium and the albums it belongs to. Among the media still waiting for a sidecar,
// only one folded from copies lists albums: those of all its copies.
struct MediaFileInfo : FileInfo {
  std::vector<std::string> collections;
};

// Appends `album` to `albums` unless it is none or listed already.
void AddAlbum(std::vector<std::string>& albums, const std::optional<std::string>& album);

// The entries that share one base name, across all archives, in the order
// found.
struct FileInfos {
  std::vector<FileInfo> json_files;
  std::vector<FileInfo> media_files;
};

struct AlbumInfo {
  std::string name;          // the album's title
  base::Time creation_time;  // the zero time when the metadata file gives none

  friend bool operator==(const AlbumInfo&, const AlbumInfo&) = default;
};

// A medium paired with its sidecar.
struct MatchInfo {
  std::vector<std::string> collections;  // album names
  std::string json;                      // full path of the sidecar
  std::string file_path;                 // full path of the medium
};

}  // namespace brendolax::takeout
