// Motion photos built by the tests: a JPEG head with an XMP packet, followed by an MP4
// whose file-type box is the one cameras append.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/mp4ffseg/box_header.h"

namespace brendolax::platform::testing {

struct MotionVideoSpec {
  mp4ffseg::FourCC video = "avc1";  // "" for none
  bool with_audio = true;
  size_t total_size = 0;  // padded with a trailing free box up to this size; 0: as built
};

// An MP4 starting with the 24-byte "mp42" file-type box.
std::vector<uint8_t> MotionVideo(const MotionVideoSpec& spec);

// The XMP packet of a motion photo: the camera flag `motion_photo` and a container
// directory of a primary image item and a video item of `video_length` bytes.
std::string MotionPhotoXmp(std::string_view motion_photo, std::string_view video_length,
                           std::string_view video_mime = "video/mp4");

// A JPEG head (start of image, an APP1 segment with `xmp` when it is not empty, an
// APP0 segment, end of image) followed by `appended`.
std::vector<uint8_t> JpegWithXmp(std::string_view xmp, const std::vector<uint8_t>& appended = {});

}  // namespace brendolax::platform::testing
