// The key that names one file of the on-disk media cache, the fixed table of cache
// types with their folders, and the constructors that build the key of each kind of
// cached file.
//
// Keys are plain values. A type outside the table and a representation name outside
// the six are programming errors that stop the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brendolax::cache {

inline constexpr int64_t kCacheTypeThumbSquare = 10;   // "150sq"
inline constexpr int64_t kCacheTypeThumbHeight = 20;   // "250h"
inline constexpr int64_t kCacheTypeLarge = 30;         // "1920le"
inline constexpr int64_t kCacheTypePlaylist = 40;      // HLS playlist of a video
inline constexpr int64_t kCacheTypeChunk = 50;         // one fragmented-MP4 segment
inline constexpr int64_t kCacheTypeGeodata = 60;       // no constructor builds it
inline constexpr int64_t kCacheTypeOriginal = 70;      // one folder a medium
inline constexpr int64_t kCacheTypeFace = 80;          // face thumbnail, JPEG
inline constexpr int64_t kCacheTypeLiveOriginal = 90;  // video of a live photo as imported
inline constexpr int64_t kCacheTypeLiveWeb = 100;      // web video of a live photo

struct Key {
  int64_t type = 0;
  // The medium's local id; for face thumbnails the face embedding's id.
  int64_t reference = 0;
  // The segment number of a video chunk; -1 for every other kind.
  int64_t part = -1;
  std::string extension;  // without the dot
  // Only for originals: the file's name inside the medium's folder.
  std::string file_name;

  // The folder of the key's type ("250h"); stops the program for an unknown type.
  std::string_view Prefix() const;
  // "20:42 (-1)": type, reference and part, as log lines and errors show keys.
  std::string String() const;

  bool operator==(const Key&) const = default;
};

// Whether the type is one of the table's: rows of the access table may hold types of
// another build.
bool IsKnownCacheType(int64_t type);
// The folder of every type of the table, in its order.
std::vector<std::string_view> CacheTypeFolders();

// The key of a representation by its exact name: "150sq", "250h", "1920le", "orig"
// (the full-size still of a video), "live_orig" or "live_web". Any other name stops the
// program with "unknown rep: " and the name.
Key NewPhotoRepKey(std::string_view rep, int64_t id);
Key NewPlaylistKey(int64_t id);
Key NewVideoChunkKey(int64_t id, int64_t segment);
// A copy of an original file: the extension is the text after the last dot of the
// name's last element, the file name that element made safe.
Key NewOrigKey(int64_t id, std::string_view file_name);
Key NewVideoPreviewOrigKey(int64_t id);
Key NewFaceKey(int64_t face_id);

}  // namespace brendolax::cache
