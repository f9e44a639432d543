// Which files are media: the type of a file name by its last extension. Folder scans,
// live-photo pairing and archive imports decide with it what to take.
#pragma once

#include <span>
#include <string_view>

namespace brendolax::platform {

inline constexpr int kMediaTypeImage = 0;
inline constexpr int kMediaTypeVideoFile = 1;
inline constexpr int kMediaTypeNone = -1;

// 0 for an image, 1 for a video, -1 for anything else. Case does not matter; only the
// text after the name's last dot counts.
int MediaType(std::string_view name);

// The extensions of the image files the platform takes, lower case, in a fixed order.
std::span<const std::string_view> PhotoFileExtensions();

}  // namespace brendolax::platform
