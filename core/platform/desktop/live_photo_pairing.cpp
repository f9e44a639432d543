/*
 * Pairs photos with videos in two passes over the item list. The first groups positions by folder
 * and stem, so that identifiers are compared only within a group. Matches then mark the photo and
 * flag the video, and a last pass closes the gaps in place.
 */
#include "core/platform/desktop/live_photo_pairing.h"

#include <re2/re2.h>

#include <string>
#include <unordered_map>

#include "core/platform/live_photo/live_photo.h"
#include "core/platform/paths.h"

namespace brendolax::platform {

namespace {

bool TakesPart(std::string_view name, std::string_view stem) {
  static const RE2 uuid(
      "(?i)^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}(?:_\\d+)?$");
  if (name.starts_with("IMG_")) return true;
  // Most names are no UUID at all: a stem too short or without its first dash is none.
  return stem.size() >= 36 && stem[8] == '-' && RE2::FullMatch(stem, uuid);
}

}  // namespace

void MarkAndFilterFilenameLivePhotos(std::vector<LocalMediaItem>& items) {
  // Keyed by folder and stem; a path holds no NUL byte.
  std::unordered_map<std::string, std::vector<size_t>> photos;
  std::unordered_map<std::string, std::vector<size_t>> videos;
  for (size_t i = 0; i < items.size(); ++i) {
    const LocalMediaItem& item = items[i];
    if (item.Type != kMediaTypePhoto && item.Type != kMediaTypeVideo) continue;
    const std::string_view name = FileNameOf(item.LocalReference);
    const std::string_view stem = NameStem(name);
    if (!TakesPart(name, stem)) continue;
    std::string key = DirectoryOf(item.LocalReference);
    key += '\0';
    // "IMG_0001.HEIC" and "IMG_0001_3.MOV" in one folder get the same key.
    key += WithoutLiveSuffix(stem);
    (item.Type == kMediaTypePhoto ? photos : videos)[key].push_back(i);
  }
  std::vector<bool> dropped(items.size(), false);
  // Each position sits under one key, so the map's order does not affect the result.
  for (const auto& [key, photo_positions] : photos) {
    const auto video_positions = videos.find(key);
    if (video_positions == videos.end()) continue;
    const std::optional<LivePhotoPair> pair = PickFilenameAndContentIdentifierMatchedLivePhoto(
        photo_positions, video_positions->second, items);
    if (!pair) continue;
    items[pair->photo].Type = kMediaTypeLiveOrMotionPhoto;
    // Only flagged here: erasing now would shift the positions still held in the maps.
    dropped[pair->video] = true;
  }
  size_t kept = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (dropped[i]) continue;
    if (kept != i) items[kept] = std::move(items[i]);
    ++kept;
  }
  items.resize(kept);
}

}  // namespace brendolax::platform
