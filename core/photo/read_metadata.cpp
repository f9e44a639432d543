/*
 * Collects a photo's tags and pixel size from one seekable stream. ReadPhotoMetadata detects the
 * format, has DecodeTags fill the tag maps through a sink, then measures the image and turns the
 * size by its orientation. The steps share the stream's position, so Rewind runs before detection,
 * tag decoding and measuring.
 */
#include "core/photo/read_metadata.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/base/format.h"
#include "core/photo/decoded_size.h"
#include "core/photo/heif_blocks.h"
#include "core/utils/process/media_module.h"

namespace brendolax::photo {

namespace {

using utils::ImageMetaFormat;

bool IsHeif(ImageMetaFormat format) {
  return format == ImageMetaFormat::kHEIF || format == ImageMetaFormat::kAVIF;
}

}  // namespace

std::string FormatHint(std::string_view name) {
  const size_t dot = name.rfind('.');
  // A slash after the last dot means the dot belongs to a directory: "/p/holiday.2021/IMG_1" has
  // no extension.
  if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) return {};
  std::string hint(name.substr(dot + 1));
  // tolower is undefined for negative values, so the bytes go in as unsigned char.
  std::ranges::transform(hint, hint.begin(), [](unsigned char c) { return std::tolower(c); });
  return hint;
}

base::Result<int64_t> StreamSize(std::istream& in) {
  // An earlier read may have hit the end and left flags that would make tellg fail.
  in.clear();
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  if (in.fail() || end < 0) return base::Errorf("failed to seek to the end of the stream");
  return static_cast<int64_t>(end);
}

base::Result<> Rewind(std::istream& in) {
  in.clear();
  in.seekg(0);
  if (in.fail()) return base::Errorf("failed to seek to the start of the stream");
  return base::Ok();
}

base::Result<> DecodeTags(std::istream& in, ImageMetaFormat format, const TagSink& sink) {
  const int64_t size = BX_TRY(StreamSize(in));
  // StreamSize leaves the stream at its end.
  BX_TRY(Rewind(in));
  if (!IsHeif(format)) return BX_MEDIA(photo::DecodeImageTags)(in, size, format, sink);
  // HEIF and AVIF take two steps: the blocks are pulled out of the container, then decoded by
  // themselves.
  const HeifBlocks blocks = BX_TRY(BX_MEDIA(photo::ReadHeifBlocks)(in, size));
  return BX_MEDIA(photo::DecodeMetadataBlocks)(blocks.exif, blocks.xmp, sink);
}

base::Result<PhotoMetadata> ReadPhotoMetadata(std::istream& in, std::string_view file_name,
                                              const base::Logger& logger) {
  BX_TRY(Rewind(in));
  const std::string format_name = BX_TRY(utils::DetectFormat(FormatHint(file_name), in));
  const auto format = utils::MapImageFormatToImageMeta(format_name);
  // A format the reader does not know simply has no metadata.
  if (!format) return PhotoMetadata{};

  PhotoMetadata out;
  if (base::Result<> read =
          DecodeTags(in, *format, [&](TagInfo tag) { out.tags.Add(std::move(tag)); });
      !read) {
    if (!read.error().Is(ErrUnreadableMetadata())) return read.error();
    // A damaged block costs the photo its metadata, not its backup: it goes on as a
    // photo without any.
    logger.Warn("could not read the photo's metadata, going on without it", "file", file_name,
                "err", read.error());
    // The sink may have filed some tags before the error; a partial set is not kept.
    out.tags = {};
  }
  BX_TRY(Rewind(in));
  // A failure here is not an error for the caller: the size stays 0 × 0.
  if (auto size = BX_MEDIA(photo::ReadDecodedSize)(in, *format)) {
    out.width = size->width;
    out.height = size->height;
  } else {
    logger.Debug("could not read the decoded image size", "err", size.error());
  }
  // Logged before the orientation is applied.
  logger.Info("image config results", "width", out.width, "height", out.height);

  const auto orientation = TagUint16(out.tags.exif, "Orientation");
  // Orientations 5 to 8 include a quarter turn, so 4000 × 3000 with orientation 6 becomes 3000 ×
  // 4000.
  if (!IsHeif(*format) && orientation && *orientation >= 5 && *orientation <= 8) {
    std::swap(out.width, out.height);
  }
  return out;
}

}  // namespace brendolax::photo
