// Reading the metadata of a photo file: its EXIF, IPTC and XMP tags and the size it
// decodes to.
#pragma once

#include <cstdint>
#include <istream>
#include <string_view>

#include "core/base/error.h"
#include "core/base/log.h"
#include "core/photo/exiv2_tags.h"
#include "core/photo/tags.h"
#include "core/utils/image/format_detect.h"

namespace brendolax::photo {

struct PhotoMetadata {
  TagMaps tags;
  // The decoded size, turned by the EXIF orientation except for HEIF and AVIF (whose
  // decoder turns them itself); 0 × 0 when it is unknown.
  int64_t width = 0;
  int64_t height = 0;
};

// Every tag of the image in `in` of `format`, read from its start, reported to `sink`.
base::Result<> DecodeTags(std::istream& in, utils::ImageMetaFormat format, const TagSink& sink);

// The tags and decoded size of the photo in `in`; `file_name` gives the format hint (its
// extension). A format the reader does not know gives no tags and 0 × 0, not an error;
// so does metadata that cannot be read (logged), with the decoded size still measured.
// Fails when the stream cannot be rewound, measured or read, or its content is not of
// the format it names.
base::Result<PhotoMetadata> ReadPhotoMetadata(std::istream& in, std::string_view file_name,
                                              const base::Logger& logger);

// The extension of the last path element of `name`, lower-cased, without its ".".
std::string FormatHint(std::string_view name);

// The stream's size, leaving it at its end.
base::Result<int64_t> StreamSize(std::istream& in);

// Back to the first byte.
base::Result<> Rewind(std::istream& in);

}  // namespace brendolax::photo
