// The tags of an image read with exiv2, under the reader names the metadata rules use.
// Only the tags those rules read are reported; every failure of the library, exceptions
// included, comes back as an error value.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <span>
#include <string_view>

#include "core/base/error.h"
#include "core/photo/tags.h"
#include "core/utils/image/format_detect.h"

namespace brendolax::photo {

using TagSink = std::function<void(TagInfo)>;

// Sets exiv2 up once per process: its messages go to the default logger at DEBUG, and
// its XMP toolkit gets the lock that lets threads read XMP at once. Every use of exiv2
// in the program comes after it (the operations below call it).
void InitExiv2();

// The file is the image it claims to be, but its metadata cannot be read: a damaged or
// cut-off block, or one that costs more reads than the file's size allows. The photo
// itself may still decode. Test with Is.
inline const base::Error& ErrUnreadableMetadata() {
  static const base::Error unreadable("unreadable metadata");
  return unreadable;
}

// The tags of the image in `in` (of `size` bytes, read from its start) in the reader's
// order: EXIF, then IPTC, then XMP. Only a file whose content exiv2 takes for `format`
// is read: anything else (a video named like a photo above all) fails before its
// metadata is read. Metadata that exiv2 cannot read fails with ErrUnreadableMetadata,
// a stream that fails to read as it is; a damaged block that exiv2 skips only leaves
// its tags out. HEIF and AVIF go through DecodeMetadataBlocks.
base::Result<> DecodeImageTags(std::istream& in, int64_t size, utils::ImageMetaFormat format,
                               const TagSink& sink);

// The tags of metadata blocks taken out of a container: an Exif block starting at its
// TIFF header, and an XMP packet; either may be empty. Blocks exiv2 cannot read fail
// with ErrUnreadableMetadata.
base::Result<> DecodeMetadataBlocks(std::span<const uint8_t> exif, std::string_view xmp,
                                    const TagSink& sink);

}  // namespace brendolax::photo
