// Which photo file and which video file are the two halves of one live photo: both
// must carry the same content identifier, whatever their names say.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/records.h"

namespace brendolax::platform {

// A file name without its extension (from its last "."; a name without a dot has none).
std::string_view NameStem(std::string_view name);

// The stem without one trailing "_3", the suffix some exports give the video half.
std::string_view WithoutLiveSuffix(std::string_view stem);

struct LivePhotoPair {
  size_t photo;  // positions in the item list
  size_t video;
};

// The first photo, in the order of `photos`, whose identifier one of `videos` shares,
// with the first such video; nothing when no photo has a matching video. Identifiers
// are read afresh on every call, a video's once for every photo tried.
std::optional<LivePhotoPair> PickFilenameAndContentIdentifierMatchedLivePhoto(
    const std::vector<size_t>& photos, const std::vector<size_t>& videos,
    const std::vector<LocalMediaItem>& items);

// The video beside the live photo at `photo_path` whose name is the photo's (the video
// may add "_3") and whose identifier matches the photo's; nothing for a member of a zip
// archive, for a path that is no photo, and when the folder cannot be listed.
std::optional<std::string> FindLivePhotoSidecarVideoByFilename(const std::string& photo_path);

}  // namespace brendolax::platform
