// The content identifier that ties the two halves of a live photo together: the photo
// carries it in its Apple maker note, the video in a QuickTime metadata tag. Readers
// report nothing when a file has none; no failure reaches the caller.
#pragma once

#include <optional>
#include <string>

#include "core/base/time.h"

namespace brendolax::platform {

// How long the probe of one video may take. A file that keeps ffprobe waiting (a
// network folder that stalls, a damaged container) must not hold up the folder scan
// that asked.
inline constexpr base::Duration kVideoIdentifierProbeLimit = base::seconds(30);

// The identifier in the maker note of the photo at `path`, searched in the file's first
// 64 MiB whatever the container.
std::optional<std::string> ApplePhotoContentIdentifier(const std::string& path);

// The container tag "com.apple.quicktime.content.identifier" of the video at `path`,
// from one ffprobe run of at most `limit`. A failed, timed-out or undecodable run is
// logged at ERROR on the default logger and gives nothing.
std::optional<std::string> AppleVideoContentIdentifier(
    const std::string& path, base::Duration limit = kVideoIdentifierProbeLimit);

}  // namespace brendolax::platform
