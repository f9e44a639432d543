/*
 * Finds an image's displayed size by detecting its format from a short first read, which then also
 * serves the size readers. General formats are measured from the replayed stream and WebP from the
 * head alone; an EXIF quarter turn found in the head then swaps the sides. HEIF returns early,
 * because its helper reads the whole file and settles the orientation itself.
 */
#include "core/platform/resize/image_size.h"

#include <utility>
#include <vector>

#include "core/base/format.h"
#include "core/platform/resize/exif_orientation.h"
#include "core/platform/resize/general_decode.h"
#include "core/platform/resize/head.h"
#include "core/platform/resize/heif_decode.h"
#include "core/platform/resize/webp_decode.h"

namespace brendolax::platform {

namespace {

// The HEIF size as DecodeHeif turns it: the file's own boxes apply unless the EXIF
// orientation turns the image itself.
base::Result<utils::ImageSize> HeifSize(base::Reader& stream) {
  auto file = ReadAll(stream);
  if (!file) return base::Errorf("failed to read heic file: %w", file.error());
  auto sizes = HeifImageSizes(*file);
  if (!sizes) return base::Errorf("failed to read heic config: %w", sizes.error());
  auto orientation = GetExifOrientation(*file);
  if (!orientation)
    return base::Errorf("failed to extract exif from heic file: %w", orientation.error());
  if (!TurnsImage(*orientation)) return sizes->shown;
  utils::ImageSize size = sizes->stored;
  // Orientations 5 to 8 include a quarter turn, so a coded 64x48 is shown as 48x64; 2 to 4 keep
  // the sides.
  if (*orientation >= 5) std::swap(size.width, size.height);
  return size;
}

}  // namespace

base::Result<utils::ImageSize> GetImageSize(base::Reader& in, std::string_view file_type) {
  const StreamHead head = BX_TRY(ReadHead(in, file_type));
  // The head has already been taken out of `in`, so it must be put back in front for readers that
  // parse from the first byte.
  ReplayReader stream(head.bytes, in);
  utils::ImageSize size;
  if (IsGeneralFormat(head.format)) {
    size = BX_TRY(GeneralImageSize(stream));
  } else if (head.format == "webp") {
    size = BX_TRY(WebPImageSize(head.bytes));
  } else if (IsHeifFormat(head.format)) {
    return HeifSize(stream);
  } else {
    return base::Error("unsupported format");
  }
  // Only the EXIF entries within the first read count.
  const auto orientation = GetExifOrientation(head.bytes);
  // A failed lookup is ignored here: without an EXIF block the coded size stands, whereas the HEIF
  // path returns an error.
  if (orientation && *orientation >= 5 && *orientation <= 8) std::swap(size.width, size.height);
  return size;
}

}  // namespace brendolax::platform
