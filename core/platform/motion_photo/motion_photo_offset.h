// Where the video of a motion photo starts: the XMP container directory counts its
// length back from the end of the file; when the XMP says nothing, the last MP4
// file-type header in the file that starts a movie with a video track. And whether the
// extracted video can be uploaded as it is.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"
#include "core/platform/motion_photo/xmp_packet.h"
#include "core/platform/mp4ffseg/read_seeker.h"

namespace brendolax::platform {

// The extracted bytes hold no video track; test with Is.
const base::Error& ErrNoMotionPhotoVideo();

// A file-type box of 24 bytes with the major brand "mp42" and minor version 0, as the
// cameras that append a video write it.
inline constexpr std::array<uint8_t, 16> kMotionPhotoMp4Header = {
    0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'm', 'p', '4', '2', 0, 0, 0, 0};
// An extracted H.264 video up to this size is uploaded without a transcode.
inline constexpr int64_t kMaxUntranscodedMotionVideo = int64_t{3} << 20;

struct MotionPhotoOffset {
  int64_t offset = -1;  // -1: no video
  std::string mime;
};

// The XMP stage, then the header scan; -1 when neither finds a video. `extension` is
// lower-case without its dot; `size` is the whole original's size.
base::Result<int64_t> MotionPhotoVideoOffset(mp4ffseg::ReadSeeker& stream,
                                             std::string_view extension, int64_t size);

// The offset that the image's XMP gives, -1 when no packet flags a motion photo with
// container items. A format without a metadata reader fails.
base::Result<MotionPhotoOffset> MotionPhotoOffsetFromXmp(mp4ffseg::ReadSeeker& stream,
                                                         std::string_view extension, int64_t size);

// The first item with the semantic "MotionPhoto" and an empty or video/ mime; its
// length must lie in (0, size].
base::Result<MotionPhotoOffset> MotionPhotoOffsetFromContainer(
    int64_t size, const std::vector<MotionPhotoContainerItem>& items);

// Reads the whole stream. The last header found counts; one at position 0 is no
// appended video and fails.
base::Result<int64_t> MotionPhotoOffsetFromMp4Header(mp4ffseg::ReadSeeker& stream, int64_t size);

// ErrNoMotionPhotoVideo without a video track; true unless the video is "avc1" and at
// most kMaxUntranscodedMotionVideo bytes; true with an error when the codecs could not
// be read.
base::Result<bool> NeedsTranscoding(mp4ffseg::ReadSeeker& stream, int64_t size);

}  // namespace brendolax::platform
