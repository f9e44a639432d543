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
#include "core/utils/format_detect.h"

namespace brendolax::photo {

using TagSink = std::function<void(TagInfo)>;

// Sets exiv2 up once per process: its messages go to the default logger at DEBUG, and
// its XMP toolkit gets the lock that lets threads read XMP at once. Every use of exiv2
// in the program comes after it (the operations below call it).
void InitExiv2();

// The tags of the image in `in` (of `size` bytes, read from its start) in the reader's
// order: EXIF, then IPTC, then XMP. Only a file whose content exiv2 takes for `format`
// is read: anything else (a video named like a photo above all) fails before its
// metadata is read, as does a file that costs more reads than its size allows. Fails
// when exiv2 cannot read the file; a damaged metadata block that exiv2 skips only
// leaves its tags out. HEIF and AVIF go through DecodeMetadataBlocks.
base::Result<> DecodeImageTags(std::istream& in, int64_t size, utils::ImageMetaFormat format,
                               const TagSink& sink);

// The tags of metadata blocks taken out of a container: an Exif block starting at its
// TIFF header, and an XMP packet; either may be empty.
base::Result<> DecodeMetadataBlocks(std::span<const uint8_t> exif, std::string_view xmp,
                                    const TagSink& sink);

}  // namespace brendolax::photo
