// The Exif and XMP blocks of the primary image of a HEIF or AVIF file, read with libheif:
// exiv2 0.27 cannot reliably find them in these containers itself.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "core/base/error.h"

namespace brendolax::photo {

// Larger blocks are left out: no camera writes them, and they would all be read into
// memory.
inline constexpr size_t kMaxMetadataBlockBytes = size_t{4} << 20;

struct HeifBlocks {
  std::vector<uint8_t> exif;  // from its TIFF header on; empty when there is none
  std::string xmp;            // the packet; empty when there is none
};

// The first Exif block and the first XMP packet of the primary image of the file in
// `in` (of `size` bytes). Fails when libheif cannot read the file.
base::Result<HeifBlocks> ReadHeifBlocks(std::istream& in, int64_t size);

}  // namespace brendolax::photo
