// EXIF, IPTC and XMP of photo files from anywhere; the first byte picks the format the
// reader is told. Any bytes give tags or an error, never a fault.
#include <array>
#include <sstream>

#include "core/photo/extract_tags.h"
#include "core/photo/read_metadata.h"
#include "fuzz/harness.h"

using namespace brendolax;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using utils::ImageMetaFormat;
  static constexpr std::array kFormats = {
      ImageMetaFormat::kJPEG, ImageMetaFormat::kTIFF, ImageMetaFormat::kPNG, ImageMetaFormat::kWebP,
      ImageMetaFormat::kHEIF, ImageMetaFormat::kAVIF, ImageMetaFormat::kDNG, ImageMetaFormat::kCR2,
      ImageMetaFormat::kNEF,  ImageMetaFormat::kARW,  ImageMetaFormat::kPEF};
  static constexpr std::array<std::string_view, 5> kHints = {"jpg", "png", "heic", "tif", "xmp"};
  fuzz::Input input(data, size);
  const uint8_t choice = input.TakeByte();
  const std::string bytes(input.rest());
  {
    std::istringstream in(bytes);
    size_t tags = 0;
    (void)photo::DecodeTags(in, kFormats[choice % kFormats.size()],
                            [&](photo::TagInfo) { ++tags; });
  }
  std::istringstream in(bytes);
  (void)photo::ExtractPhotoTags(in, kHints[choice % kHints.size()]);
  return 0;
}
