/*
 * Pairs the still and the video of a live photo by equal content identifiers.
 * PickFilenameAndContentIdentifierMatchedLivePhoto works on positions in an item list, while
 * FindLivePhotoSidecarVideoByFilename starts from one path, lists its folder and uses names to
 * narrow the videos first. Both read a photo's identifier before any video's, so a photo without
 * one costs no video read.
 */
#include "core/platform/live_photo/live_photo.h"

#include "core/platform/directory_walk.h"
#include "core/platform/live_photo/content_identifier.h"
#include "core/platform/media_type.h"
#include "core/platform/paths.h"

namespace brendolax::platform {

std::string_view NameStem(std::string_view name) {
  // IMG.1.HEIC gives IMG.1, while a name like .nomedia gives an empty stem.
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

std::string_view WithoutLiveSuffix(std::string_view stem) {
  return stem.ends_with("_3") ? stem.substr(0, stem.size() - 2) : stem;
}

std::optional<LivePhotoPair> PickFilenameAndContentIdentifierMatchedLivePhoto(
    const std::vector<size_t>& photos, const std::vector<size_t>& videos,
    const std::vector<LocalMediaItem>& items) {
  for (const size_t photo : photos) {
    const std::optional<std::string> id = ApplePhotoContentIdentifier(items[photo].LocalReference);
    // Two empty optionals compare equal, so without this a photo lacking an identifier would pair
    // with a video lacking one.
    if (!id) continue;
    for (const size_t video : videos) {
      if (AppleVideoContentIdentifier(items[video].LocalReference) == id) {
        return LivePhotoPair{photo, video};
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> FindLivePhotoSidecarVideoByFilename(const std::string& photo_path) {
  // Members of zip archives have no sidecar; the path alone tells.
  if (photo_path.find(".zip") != std::string::npos) return std::nullopt;
  if (MediaType(photo_path) != kMediaTypeImage) return std::nullopt;
  const std::string folder = DirectoryOf(photo_path);
  // The photo keeps a trailing "_3"; only the video's is dropped.
  const std::string stem(NameStem(BaseName(photo_path)));
  const base::Result<std::vector<DirectoryEntry>> entries = ListDirectory(folder);
  if (!entries) return std::nullopt;
  std::vector<std::string> candidates;
  for (const DirectoryEntry& entry : *entries) {
    if (entry.is_directory || MediaType(entry.name) != kMediaTypeVideoFile) continue;
    // For stem IMG_1, IMG_1.MOV and IMG_1_3.MOV both pass; case must agree.
    if (WithoutLiveSuffix(NameStem(entry.name)) == stem) {
      candidates.push_back(folder.ends_with('/') ? folder + entry.name : folder + "/" + entry.name);
    }
  }
  // Leaving here spares reading the photo when no video has a fitting name.
  if (candidates.empty()) return std::nullopt;
  // The photo is read once, after the listing, and only then the candidates.
  const std::optional<std::string> id = ApplePhotoContentIdentifier(photo_path);
  if (!id) return std::nullopt;
  for (const std::string& candidate : candidates) {
    if (AppleVideoContentIdentifier(candidate) == id) return candidate;
  }
  return std::nullopt;
}

}  // namespace brendolax::platform
