/*
 * Finds where the video inside a motion photo begins, then judges from codec and size whether that
 * video needs a transcode. The search first asks the image's XMP packets, whose container items
 * give a length counted from the end of the file. Only when they yield no offset does it load the
 * whole stream and look for an MP4 header. The stages share one stream, so each rewinds it before
 * reading, while NeedsTranscoding reads from wherever its stream stands.
 */
#include "core/platform/motion_photo/motion_photo_offset.h"

#include <algorithm>
#include <cctype>

#include "core/base/format.h"
#include "core/platform/motion_photo/xmp_source.h"
#include "core/platform/mp4ffseg/codecs.h"
#include "core/utils/image/format_detect.h"

namespace brendolax::platform {

using base::Errorf;
using base::Result;
using mp4ffseg::Whence;

const base::Error& ErrNoMotionPhotoVideo() {
  static const base::Error e("no motion photo video stream found");
  return e;
}

namespace {

// Grows the buffer by 1 MiB before each read and trims it to the bytes that came, so a short read
// leaves no zeros in between. A read of 0 bytes is the end of the stream.
Result<std::vector<uint8_t>> ReadAll(mp4ffseg::ReadSeeker& stream) {
  std::vector<uint8_t> bytes;
  constexpr size_t kChunk = size_t{1} << 20;
  for (;;) {
    const size_t had = bytes.size();
    bytes.resize(had + kChunk);
    const size_t n = BX_TRY(stream.Read(std::span(bytes).subspan(had)));
    bytes.resize(had + n);
    if (n == 0) return bytes;
  }
}

Result<std::string> DetectStreamFormat(mp4ffseg::ReadSeeker& stream, std::string_view extension) {
  std::array<uint8_t, utils::kFormatHeadSize> head;
  size_t filled = 0;
  // One read may bring fewer bytes than asked for, so it repeats until the head is full or the
  // stream ends. A file shorter than the head passes on just the bytes it has.
  while (filled < head.size()) {
    const size_t n = BX_TRY(stream.Read(std::span(head).subspan(filled)));
    if (n == 0) break;
    filled += n;
  }
  return utils::DetectFormatFromHead(extension, std::span(head).first(filled));
}

bool IsVideoMime(std::string_view mime) {
  std::string lower(mime);
  // std::tolower is undefined for negative values other than EOF, so the lambda takes each
  // character as unsigned.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return lower.empty() || lower.starts_with("video/");
}

}  // namespace

Result<int64_t> MotionPhotoVideoOffset(mp4ffseg::ReadSeeker& stream, std::string_view extension,
                                       int64_t size) {
  auto from_xmp = MotionPhotoOffsetFromXmp(stream, extension, size);
  if (!from_xmp)
    return Errorf("failed to extract motion photo offset from google xmp: %w", from_xmp.error());
  // An XMP error has already returned above, so the scan never covers up broken metadata. An
  // offset of 0 is a valid answer and also ends the search here.
  if (from_xmp->offset != -1) return from_xmp->offset;
  auto from_header = MotionPhotoOffsetFromMp4Header(stream, size);
  if (!from_header)
    return Errorf("failed to extract motion photo offset from mp4 fallback scan: %w",
                  from_header.error());
  return *from_header;
}

Result<MotionPhotoOffset> MotionPhotoOffsetFromXmp(mp4ffseg::ReadSeeker& stream,
                                                   std::string_view extension, int64_t size) {
  if (auto rewound = stream.Seek(0, Whence::kStart); !rewound)
    return Errorf("failed to reset reader: %w", rewound.error());
  auto format = DetectStreamFormat(stream, extension);
  if (!format) return Errorf("failed to detect format: %w", format.error());
  // Format detection has moved the stream past the head, and the packets must be looked for from
  // byte 0.
  if (auto rewound = stream.Seek(0, Whence::kStart); !rewound)
    return Errorf("failed to reset reader: %w", rewound.error());
  auto meta_format = utils::MapImageFormatToImageMeta(*format);
  if (!meta_format) return Errorf("failed to map image format: %w", meta_format.error());

  bool flagged = false;
  std::vector<MotionPhotoContainerItem> items;
  auto walked =
      ForEachXmpPacket(stream, *meta_format, [&](std::span<const uint8_t> packet) -> Result<> {
        MotionPhotoXmp xmp = BX_TRY(ParseMotionPhotoXmpPacket(packet));
        // An unflagged packet leaves earlier items alone, but a flagged one without items clears
        // them, and the result is then -1.
        if (xmp.is_motion_photo) {
          flagged = true;
          items = std::move(xmp.items);  // a later flagged packet replaces an earlier one
        }
        return base::Ok();
      });
  if (!walked) return Errorf("failed to decode xmp: %w", walked.error());
  if (!flagged || items.empty()) return MotionPhotoOffset{};
  auto offset = MotionPhotoOffsetFromContainer(size, items);
  if (!offset)
    return Errorf("failed to extract motion photo offset from container: %w", offset.error());
  return offset;
}

Result<MotionPhotoOffset> MotionPhotoOffsetFromContainer(
    int64_t size, const std::vector<MotionPhotoContainerItem>& items) {
  for (const MotionPhotoContainerItem& item : items) {
    if (item.semantic != "MotionPhoto" || !IsVideoMime(item.mime)) continue;
    // Bounds the subtraction below to 0 through size - 1. With a size of 100, a length of 40 gives
    // offset 60 and a length of 100 gives 0. A bad length fails at once, without trying later
    // items.
    if (item.length <= 0 || item.length > size) {
      return Errorf("invalid MotionPhoto item length %d for file size %d", item.length, size);
    }
    return MotionPhotoOffset{size - item.length, item.mime};
  }
  return MotionPhotoOffset{};
}

Result<int64_t> MotionPhotoOffsetFromMp4Header(mp4ffseg::ReadSeeker& stream, int64_t size) {
  if (auto rewound = stream.Seek(0, Whence::kStart); !rewound)
    return Errorf("failed to reset reader: %w", rewound.error());
  auto bytes = ReadAll(stream);
  if (!bytes) return Errorf("failed to read file for mp4 fallback scan: %w", bytes.error());
  // find_end gives the last match, or the end iterator when there is none. Earlier headers are not
  // tried if this one turns out to start no video.
  const auto found = std::find_end(bytes->begin(), bytes->end(), kMotionPhotoMp4Header.begin(),
                                   kMotionPhotoMp4Header.end());
  if (found == bytes->end()) return int64_t{-1};
  const int64_t position = found - bytes->begin();
  if (position <= 0 || position >= size)
    return Errorf("invalid mp4 offset %d for file size %d", position, size);
  // A view into the loaded bytes, which must outlive it. It makes the header byte 0 for the codec
  // detection.
  mp4ffseg::BytesReadSeeker video{
      std::span<const uint8_t>(*bytes).subspan(static_cast<size_t>(position))};
  mp4ffseg::AVCodecs codecs;
  // The matched bytes may occur by chance or start a movie without a video track, so a failed
  // detection means no video here, not an error.
  if (!mp4ffseg::DetectAVCodecsLoose(video, codecs) || codecs.video.empty()) return int64_t{-1};
  return position;
}

Result<bool> NeedsTranscoding(mp4ffseg::ReadSeeker& stream, int64_t size) {
  mp4ffseg::AVCodecs codecs;
  auto detected = mp4ffseg::DetectAVCodecsLoose(stream, codecs);
  // Finding no codecs and finding no video codec end in the same error, so callers have one value
  // to test. Other failures keep their own cause.
  if (!detected && detected.error().Is(mp4ffseg::ErrNoAVCodecs())) return ErrNoMotionPhotoVideo();
  if (!detected) return Errorf("failed to detect av codecs: %w", detected.error());
  if (codecs.video.empty()) return ErrNoMotionPhotoVideo();
  // The limit is inclusive: "avc1" at 3145728 bytes returns false, one byte more returns true.
  // Another codec returns true at any size.
  return codecs.video != "avc1" || size > kMaxUntranscodedMotionVideo;
}

}  // namespace brendolax::platform
