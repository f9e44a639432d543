// The motion-photo fields of one XMP packet: the flag that says the image carries a
// video, and the items of the container directory that say how long each appended part
// is. The packet is outside input: it is parsed without a DTD and without entities.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"

namespace brendolax::platform {

// The namespaces of version 1.0 of the motion-photo format, compared whole.
inline constexpr std::string_view kMotionPhotoCameraNamespace =
    "http://ns.google.com/photos/1.0/camera/";
inline constexpr std::string_view kMotionPhotoContainerNamespace =
    "http://ns.google.com/photos/1.0/container/";

// One item of the container directory, in document order; missing attributes leave
// empty texts and length 0.
struct MotionPhotoContainerItem {
  std::string semantic;
  std::string mime;
  int64_t length = 0;

  bool operator==(const MotionPhotoContainerItem&) const = default;
};

struct MotionPhotoXmp {
  bool is_motion_photo = false;
  std::vector<MotionPhotoContainerItem> items;
};

// Trailing NUL bytes are ignored. A Description element whose camera-namespace
// attribute MotionPhoto is 1 (white space around it allowed) flags the packet; a value
// that is no decimal number fails with "invalid Camera:MotionPhoto value %q: %w", an Item
// length that is none with "invalid Item:Length value %q: %w". Malformed XML, a DTD and
// entity declarations fail too.
base::Result<MotionPhotoXmp> ParseMotionPhotoXmpPacket(std::span<const uint8_t> packet);

}  // namespace brendolax::platform
