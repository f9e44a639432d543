/*
 * Builds the keys of cached files and turns key types into folder names, driven by two constant
 * tables. Single-file constructors go through one helper that sets the part to -1, while a chunk's
 * key carries its segment number. Looking up an unknown representation or the folder of an unknown
 * type stops the program, so a type read from elsewhere should first pass the check that merely
 * answers false.
 */
#include "core/cache/key.h"

#include <array>

#include "core/base/format.h"
#include "core/base/stop.h"
#include "core/utils/text/file_name.h"

namespace brendolax::cache {

namespace {

struct TypeFolder {
  int64_t type;
  std::string_view folder;
};

// The declared size must match the rows: a larger one would add a zeroed row and make type 0, a
// default key's type, known with an empty folder name.
constexpr std::array<TypeFolder, 10> kTypeFolders{{
    {kCacheTypeThumbSquare, "150sq"},
    {kCacheTypeThumbHeight, "250h"},
    {kCacheTypeLarge, "1920le"},
    {kCacheTypePlaylist, "playlist"},
    {kCacheTypeChunk, "chunk"},
    {kCacheTypeGeodata, "geodata"},
    {kCacheTypeOriginal, "orig"},
    {kCacheTypeFace, "face"},
    {kCacheTypeLiveOriginal, "live_orig"},
    {kCacheTypeLiveWeb, "live_web"},
}};

struct PhotoRep {
  std::string_view name;
  int64_t type;
  std::string_view extension;
  std::string_view file_name;
};

constexpr std::array<PhotoRep, 6> kPhotoReps{{
    {"150sq", kCacheTypeThumbSquare, "webp", ""},
    {"250h", kCacheTypeThumbHeight, "webp", ""},
    {"1920le", kCacheTypeLarge, "webp", ""},
    {"orig", kCacheTypeOriginal, "webp", "original.webp"},
    {"live_orig", kCacheTypeLiveOriginal, "mp4", ""},
    {"live_web", kCacheTypeLiveWeb, "mp4", ""},
}};

Key SingleFileKey(int64_t type, int64_t id, std::string_view extension,
                  std::string_view file_name = "") {
  return Key{type, id, -1, std::string(extension), std::string(file_name)};
}

}  // namespace

bool IsKnownCacheType(int64_t type) {
  for (const TypeFolder& t : kTypeFolders) {
    if (t.type == type) return true;
  }
  return false;
}

// The views point at string literals, so they stay valid after the vector is gone.
std::vector<std::string_view> CacheTypeFolders() {
  std::vector<std::string_view> folders;
  for (const TypeFolder& t : kTypeFolders) folders.push_back(t.folder);
  return folders;
}

std::string_view Key::Prefix() const {
  for (const TypeFolder& t : kTypeFolders) {
    if (t.type == type) return t.folder;
  }
  base::StopProgram(base::Sprintf("unknown prefix for %d", type));
}

std::string Key::String() const { return base::Sprintf("%d:%d (%d)", type, reference, part); }

Key NewPhotoRepKey(std::string_view rep, int64_t id) {
  for (const PhotoRep& r : kPhotoReps) {
    if (r.name == rep) return SingleFileKey(r.type, id, r.extension, r.file_name);
  }
  base::StopProgram("unknown rep: " + std::string(rep));
}

Key NewPlaylistKey(int64_t id) { return SingleFileKey(kCacheTypePlaylist, id, "m3u8"); }

Key NewVideoChunkKey(int64_t id, int64_t segment) {
  return Key{kCacheTypeChunk, id, segment, "m4s", ""};
}

Key NewOrigKey(int64_t id, std::string_view file_name) {
  // Sanitising comes first, so folders in the name cannot affect the extension:
  // "Trip/IMG_0001.HEIC" becomes "IMG_0001.HEIC" with "HEIC", and an empty name becomes "unnamed"
  // with none.
  const std::string name = utils::SanitizeFileName(file_name);
  const size_t dot = name.rfind('.');
  // The sanitised name is the last element, so its last dot is the element's.
  const std::string_view extension =
      dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot + 1);
  return SingleFileKey(kCacheTypeOriginal, id, extension, name);
}

// Has the type and reference of the medium's original, hence the same folder: storing either one
// replaces the other.
Key NewVideoPreviewOrigKey(int64_t id) {
  return SingleFileKey(kCacheTypeOriginal, id, "webp", "preview.webp");
}

Key NewFaceKey(int64_t face_id) { return SingleFileKey(kCacheTypeFace, face_id, "jpg"); }

}  // namespace brendolax::cache
